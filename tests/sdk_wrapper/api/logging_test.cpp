/*
 * Checks that log lines written through common/log.h arrive in Qt's message handler with their
 * category, and that Qt's filter rules decide which of them pass.
 */
#include <string>
#include <vector>

#include <QLoggingCategory>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "common/log.h"
#include "sdk_wrapper/api/logging.h"

namespace {

// Global because qInstallMessageHandler takes a plain function pointer, which cannot capture
// anything.
std::vector<std::string> g_messages;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_messages.push_back(std::to_string(static_cast<int>(type)) + "|" + context.category + "|"
                         + message.toStdString());
}

TEST(LoggingTest, LinesOfTheCodeWithoutQtReachQtUnderTheirOwnCategory)
{
    constexpr common::LogCategory assets("corvane.assets");
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&recordMessage);
    sdk_wrapper::api::installQtLogSink();

    common::logWarning(assets, "entry missing");
    common::logDebug(assets, "entry read"); // debug lines are off unless a rule switches them on
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.assets.debug=true"));
    common::logDebug(assets, "entry read again");
    QLoggingCategory::setFilterRules(QString());

    // The sink and the handler are both process-wide; left in place, they would keep recording
    // lines from later tests.
    common::setLogSink(nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_messages, (std::vector<std::string>{std::to_string(QtWarningMsg) + "|corvane.assets|entry missing",
                                                    std::to_string(QtDebugMsg) + "|corvane.assets|entry read again"}));
}

} // namespace
