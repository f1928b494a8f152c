#include "app/startup/start_up.h"

#include "app/generated/l10n.h"
#include "app/generated/language_selection.h"
#include "app/generated/messages_all.h"
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_translations.h"
#include "app/route/app_router.h"
#include "bloc/bloc.h"
#include "crash_reporting/crash_reporter.h"
#include "plinquet/plinquet.h"
#include "sdk_wrapper/api/logging.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <string>

namespace app {

namespace {

Q_LOGGING_CATEGORY(lcStartUp, "corvane.app.start", QtInfoMsg)

// Debug lines of a category of ours arrive here only when a rule (QT_LOGGING_RULES) has
// switched them on; those of the plain default category (qDebug without one) never print.
void dropDebugMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg && (!context.category || std::strcmp(context.category, "default") == 0))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Runs the task to its end on a local event loop and rethrows its error. (QCoro::waitFor
// never returns for a task that fails before its first suspension: a missing archive would
// hang the start instead of being reported.)
void runToEnd(QCoro::Task<void> task)
{
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
    // the locals it reaches go into its frame as parameters, not as captures of a closure
    auto wrapper = [](QCoro::Task<void> task, bool& done, std::exception_ptr& error,
                      QEventLoop& loop) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper(std::move(task), done, error, loop); // detached: the loop below runs until the task has ended
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

void silenceDebugPrint()
{
    qInstallMessageHandler(dropDebugMessages);
}

StartUpFailureTexts startUpFailureTexts(const std::exception_ptr&)
{
    // A start-up that failed early has chosen no interface language yet: the system's
    // language is taken then, among the catalogue's.
    if (!Localizations::global().hasCurrent()) {
        static const std::string kLanguages[] = {"en", "de", "fr", "it"};
        const auto language = resolveInterfaceLanguage(systemLocale(), kLanguages, std::string("en"));
        S::load(Locale{language.value_or("en"), std::nullopt, std::nullopt});
    }
    // the box's button is Qt's own text: in the language of the box's
    if (const auto locale = localeFromPosixName(Localizations::global().defaultLocale()))
        loadQtTranslations(*locale);
    const QS texts = QS::current();
    return {texts.activationMessages_labelError(), texts.loginError_errorOccurredContactSupport(), QString()};
}

void reportStartUpFailure(const std::exception_ptr& error)
{
    // the detail for the log only: the box says what to do
    qCCritical(lcStartUp).noquote() << "The application could not start:"
                                    << QString::fromStdString(bloc::errorText(error));
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const StartUpFailureTexts texts = startUpFailureTexts(error);
        QMessageBox box(QMessageBox::Critical, texts.title, texts.text, QMessageBox::Close);
        if (!texts.detail.isEmpty())
            box.setInformativeText(texts.detail);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

bool crashReportingRequested(const FeatureConfig& features)
{
    return features.isSentryEnabled();
}

std::string pendingCrashRecordPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return QDir(folder).filePath(QStringLiteral("pending_crash_record")).toStdString();
}

QCoro::Task<bool> startCrashReporting(const FeatureConfig& features, crash_reporting::ReportSender sender)
{
    if (!crashReportingRequested(features))
        co_return false;
    crash_reporting::CrashReporterOptions options;
    options.dsn = features.sentryConfig->sentryDnsUrl;
    options.tracesSampleRate = 1.0;
    options.environment = "DEV";
    options.pendingReportPath = pendingCrashRecordPath();
    crash_reporting::DeviceNameSource deviceName = [] { return plinquet::Plinquet().getDeviceName(); };
    auto starting = crash_reporting::CrashReporter::start(std::move(options), std::move(deviceName), std::move(sender));
    const crash_reporting::CrashReporter* reporter = co_await std::move(starting);
    co_return reporter != nullptr;
}

void observeNavigation(Navigator& navigator)
{
    auto last = std::make_shared<QString>(navigator.currentRouteName());
    QObject::connect(&navigator, &Navigator::changed, &navigator, [&navigator, last] {
        const QString top = navigator.currentRouteName();
        if (top == *last)
            return;
        crash_reporting::CrashReporter::recordNavigation(last->toStdString(), top.toStdString());
        *last = top;
    });
}

int runApplication(StartUpOptions options, std::function<std::unique_ptr<QWidget>(ServiceLocator&)> buildRoot,
                   ServiceLocator& locator)
{
    silenceDebugPrint();
    sdk_wrapper::api::installQtLogSink(); // the lines of the code without Qt follow the same rules
    try {
        runToEnd(setUpLocator(locator, std::move(options)));
    } catch (...) {
        reportStartUpFailure(std::current_exception());
        return 1;
    }
    // only after a complete set-up; the reporter is running when the root is built
    if (crashReportingRequested(FeatureConfig::instance())) {
        try {
            runToEnd([]() -> QCoro::Task<void> {
                auto starting = startCrashReporting(FeatureConfig::instance());
                co_await std::move(starting);
            }());
        } catch (...) {
            qWarning("Crash reporting could not start; the application runs without it");
        }
    }
    if (locator.isRegistered<AppRouter>())
        observeNavigation(locator.get<AppRouter>()->navigator());
    std::unique_ptr<QWidget> root;
    try {
        root = buildRoot(locator);
    } catch (...) {
        reportStartUpFailure(std::current_exception());
        return 1;
    }
    root->show();
    return QApplication::exec();
}

} // namespace app
