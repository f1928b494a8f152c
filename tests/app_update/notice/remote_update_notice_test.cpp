/*
 * Tests how the settings document becomes an update notice: JSON is read into a model, and
 * decide() weighs its build number and date against the program's own build and a fixed time. The
 * model's reading and writing and the date parser are also tested alone.
 */
#include "app_update/notice/remote_update_notice.h"

#include <gtest/gtest.h>

namespace app_update {
namespace {

constexpr std::time_t kNow = 1'797'249'600; // 2026-12-14T12:00:00Z

std::optional<AppUpdateModel> document(const std::string& windowsUpdateBy, const char* build = "120",
                                       bool withMacos = true)
{
    // The text is joined by hand, so a malformed build or date reaches the parser unchanged.
    // Either branch below closes the "data" object, and the last brace closes the document.
    std::string text = R"({"message":"m","status":"ok","subSystem":3,"data":{"windows_build_number":")"
                       + std::string(build) + R"(","windows_update_by":")" + windowsUpdateBy + "\"";
    if (withMacos)
        text += R"(,"macos_update_by":"2026-01-01"})";
    else
        text += "}";
    return AppUpdateModel::fromJson(text + "}");
}

TEST(RemoteUpdateNoticeTest, DecidesByBuildNumberAndUpdateByDate)
{
    // A notice needs a document build above the own one: 120 against 119, but not against 120 or
    // 121. The date must lie after kNow to count as still available. 13:00:01+01:00 is 12:00:01Z,
    // one second later, while the exact second is expired. Unusable data leaves the state initial,
    // and so does a missing macOS date; no document at all means notRequired.
    const struct
    {
        const char* name;
        std::optional<AppUpdateModel> doc;
        std::int64_t own;
        NoticeState state;
        AppUpdateStatus status;
    } cases[] = {
        {"same build", document("2026-12-15T12:00:00Z"), 120, NoticeState::notRequired, AppUpdateStatus::latestVersion},
        {"newer own build", document("2026-12-15T12:00:00Z"), 121, NoticeState::notRequired, AppUpdateStatus::latestVersion},
        {"tomorrow", document("2026-12-15T12:00:00Z"), 119, NoticeState::available, AppUpdateStatus::versionAvailable},
        {"yesterday", document("2026-12-13T12:00:00Z"), 119, NoticeState::available, AppUpdateStatus::versionExpired},
        {"exactly now", document("2026-12-14T12:00:00Z"), 119, NoticeState::available, AppUpdateStatus::versionExpired},
        {"offset", document("2026-12-14T13:00:01+01:00"), 119, NoticeState::available, AppUpdateStatus::versionAvailable},
        {"no macos date", document("2026-12-15T12:00:00Z", "120", false), 119, NoticeState::initial,
         AppUpdateStatus::latestVersion},
        {"bad date", document("15.12.2026"), 119, NoticeState::initial, AppUpdateStatus::latestVersion},
        {"bad build", document("2026-12-15T12:00:00Z", "12a"), 119, NoticeState::initial, AppUpdateStatus::latestVersion},
        {"no data", AppUpdateModel::fromJson("{}"), 119, NoticeState::initial, AppUpdateStatus::latestVersion},
        {"no document (404)", std::nullopt, 119, NoticeState::notRequired, AppUpdateStatus::latestVersion},
    };
    for (const auto& c : cases) {
        const auto decision = decide(c.doc, c.own, kNow);
        EXPECT_EQ(decision.state, c.state) << c.name;
        EXPECT_EQ(decision.status, c.status) << c.name;
    }
    // The date appears in the message as the document wrote it.
    EXPECT_EQ(availableMessage(*document("2026-12-15")),
              "New version is available, Please download before 2026-12-15");
}

TEST(RemoteUpdateNoticeTest, ReadsAndWritesTheDocument)
{
    for (const char* bad : {"[]", "nope", R"({"message":1})", R"({"data":[]})", R"({"subSystem":1.5})",
                            R"({"data":{"windows_link":2}})", R"({"subSystem":1E999})"})
        EXPECT_THROW((void)AppUpdateModel::fromJson(bad), UpdateNoticeException) << bad;
    // Unknown keys are ignored, while known keys of a wrong type are refused above.
    const auto doc = AppUpdateModel::fromJson(R"({"data":{"ios_link":"x"},"unknown":true})");
    EXPECT_EQ(doc.data->iosLink, "x");
    EXPECT_EQ(AppUpdateModel::fromJson(doc.toJson().dump()), doc);
    // An empty model writes three nulls but leaves "data" out.
    EXPECT_EQ(AppUpdateModel{}.toJson().dump(), R"({"message":null,"status":null,"subSystem":null})");
}

TEST(RemoteUpdateNoticeTest, ParsesIsoDates)
{
    EXPECT_EQ(parseIsoDate("2026-12-14T12:00:00Z"), kNow);
    EXPECT_EQ(parseIsoDate("20261214T120000Z"), kNow);
    // 13:00 at +01:00 is 12:00Z, and the fraction of a second is dropped.
    EXPECT_EQ(parseIsoDate("2026-12-14 13:00:00.123+01:00"), kNow);
    for (const char* bad : {"", "2026", "2026-13-01", "2026-12-14T", "2026-12-14T12:00:00Zx", "14.12.2026"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

} // namespace
} // namespace app_update
