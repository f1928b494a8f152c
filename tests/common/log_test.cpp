#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.h"

namespace {

constexpr common::LogCategory kAssets("corvane.assets");

std::vector<std::string> g_lines;

void recordingSink(const common::LogCategory& category, common::LogLevel level, std::string_view message)
{
    g_lines.push_back(std::string(category.name()) + "|" + std::to_string(static_cast<int>(level)) + "|"
                      + std::string(message));
}

void raisingSink(const common::LogCategory&, common::LogLevel, std::string_view)
{
    throw std::runtime_error("the sink is broken");
}

TEST(LogTest, LinesGoToTheInstalledSinkWithTheirCategoryAndLevelAndNeverRaise)
{
    g_lines.clear();
    common::setLogSink(&recordingSink);

    common::logDebug(kAssets, "entry read");
    common::logWarning(kAssets, "entry missing");
    common::setLogSink(&raisingSink);
    EXPECT_NO_THROW(common::logWarning(kAssets, "lost"));
    common::setLogSink(nullptr); // the default again: standard error
    testing::internal::CaptureStderr();
    common::logDebug(kAssets, "dropped");
    common::logWarning(kAssets, "written");

    EXPECT_EQ(testing::internal::GetCapturedStderr(), "corvane.assets: written\n");
    EXPECT_EQ(g_lines, (std::vector<std::string>{"corvane.assets|0|entry read", "corvane.assets|2|entry missing"}));
}

} // namespace
