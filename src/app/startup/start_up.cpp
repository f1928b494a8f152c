#include "app/startup/start_up.h"

#include "bloc/bloc.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QMessageBox>

#include <cstdio>
#include <string>

namespace app {

namespace {

void dropDebugMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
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
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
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

void reportStartUpFailure(const std::exception_ptr& error)
{
    const std::string reason = bloc::errorText(error);
    std::fprintf(stderr, "The application could not start: %s\n", reason.c_str());
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Start-up failed"),
                        QStringLiteral("The application could not start."), QMessageBox::Close);
        box.setInformativeText(QString::fromStdString(reason));
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

bool crashReportingRequested(const FeatureConfig& features)
{
    return features.isSentryEnabled();
}

int runApplication(StartUpOptions options, std::function<std::unique_ptr<QWidget>(ServiceLocator&)> buildRoot,
                   ServiceLocator& locator)
{
    silenceDebugPrint();
    try {
        runToEnd(setUpLocator(locator, std::move(options)));
    } catch (...) {
        reportStartUpFailure(std::current_exception());
        return 1;
    }
    if (crashReportingRequested(FeatureConfig::instance()))
        qWarning("Crash reporting is configured but not part of this build; the application runs without it");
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
