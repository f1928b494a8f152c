#pragma once

#include <QLoggingCategory>

namespace sdk_wrapper::api {

// The bridge's diagnostics; switch them with QT_LOGGING_RULES="corvane.sdk.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcTransport) // "corvane.sdk.transport": the event transport and its ports
Q_DECLARE_LOGGING_CATEGORY(lcLoader)    // "corvane.sdk.loader": the SDK library and its entry points

} // namespace sdk_wrapper::api
