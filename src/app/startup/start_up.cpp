#include "app/startup/start_up.h"

#include "common/errors.h"

#include <QApplication>
#include <QCoro/QCoroTask>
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

std::string reasonOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const common::Error& e) {
        return e.toString();
    } catch (const common::Exception& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

void silenceDebugPrint()
{
    qInstallMessageHandler(dropDebugMessages);
}

void reportStartUpFailure(const std::exception_ptr& error)
{
    const std::string reason = reasonOf(error);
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
        QCoro::waitFor(setUpLocator(locator, std::move(options)));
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
