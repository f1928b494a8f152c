#pragma once

#include "app/route/navigator.h"
#include "app/startup/locator_setup.h"
#include "crash_reporting/report_sender.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace app {

// Drops the debug prints of the run: those without a category always, and those of our
// categories unless a logging rule (QT_LOGGING_RULES="corvane.*.debug=true") switches
// them on. Warnings and errors still go out.
void silenceDebugPrint();

// What the message box of a failed start-up shows: a title, a text and the detail under it
// (empty: none). Qt's own texts (the box's button) are loaded in the same language.
struct StartUpFailureTexts
{
    QString title;
    QString text;
    QString detail;
};
[[nodiscard]] StartUpFailureTexts startUpFailureTexts(const std::exception_ptr& error);

// Reports a start-up that could not finish: the reason on stderr and, where a GUI exists,
// in a plain message box (startUpFailureTexts).
void reportStartUpFailure(const std::exception_ptr& error);

// Whether the configuration asks for crash reporting ("sentryConfig" with "enableSentry" true).
bool crashReportingRequested(const FeatureConfig& features);

// Where a crash by a fatal signal leaves its record for the next start: a file in the
// application's local data folder (empty when there is none).
std::string pendingCrashRecordPath();

// Starts crash reporting when the configuration asks for it: the configured service address,
// trace rate 1.0, environment "DEV", the device record named by the host (plinquet).
// Completes with whether reporting runs; an unusable address leaves it off (with a warning).
QCoro::Task<bool> startCrashReporting(const FeatureConfig& features,
                                      crash_reporting::ReportSender sender = crash_reporting::curlSender());

// Keeps every change of the navigator's top entry as a page change for crash reports
// (installed whether or not reporting runs; without a reporter nothing is kept).
void observeNavigation(Navigator& navigator);

// The entry point's work, in order: silence debug printing, set up the locator (waiting for
// it), then build and show the root element. Returns the event loop's exit code, or 1 after
// reporting a failed start-up. A QApplication must exist.
int runApplication(StartUpOptions options, std::function<std::unique_ptr<QWidget>(ServiceLocator&)> buildRoot,
                   ServiceLocator& locator = ServiceLocator::instance());

} // namespace app
