#pragma once

#include <QLoggingCategory>

namespace sdk_wrapper::api {

// The bridge's diagnostics; switch them with QT_LOGGING_RULES="corvane.sdk.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcTransport) // "corvane.sdk.transport": the event transport and its ports
Q_DECLARE_LOGGING_CATEGORY(lcLoader)    // "corvane.sdk.loader": the SDK library and its entry points

// Routes the lines of common::log (the code without Qt) into Qt's logging, each under a
// Qt category of its own category's name. Call it once at start.
void installQtLogSink() noexcept;

} // namespace sdk_wrapper::api
