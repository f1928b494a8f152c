#pragma once

#include "app/startup/locator_setup.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace app {

// Drops every debug print of the run (warnings and errors still go out).
void silenceDebugPrint();

// Reports a start-up that could not finish: the reason on stderr and, where a GUI exists,
// in a plain message box. The reason is the error's text form.
void reportStartUpFailure(const std::exception_ptr& error);

// The crash reporter is not part of this build: its settings are read and left unused.
// Returns whether the configuration asked for it (for the log).
bool crashReportingRequested(const FeatureConfig& features);

// The entry point's work, in order: silence debug printing, set up the locator (waiting for
// it), then build and show the root element. Returns the event loop's exit code, or 1 after
// reporting a failed start-up. A QApplication must exist.
int runApplication(StartUpOptions options, std::function<std::unique_ptr<QWidget>(ServiceLocator&)> buildRoot,
                   ServiceLocator& locator = ServiceLocator::instance());

} // namespace app
