#pragma once

#include "common/errors.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The identity server's application-settings document and the decision whether a newer
// Windows build must be announced. Fetching and drawing are the wrapper page's.
namespace app_update {

// The path of the settings document on the identity server (the server is a setting).
inline constexpr std::string_view kAppSettingsPath = "/auth/realms/brixholm/v4_realm/appsettings";
// The text of the available notice, before the update-by date as received.
inline constexpr std::string_view kAvailableMessagePrefix = "New version is available, Please download before ";

// A document or value that does not fit: the check ends without a notice.
class UpdateNoticeException : public common::FormatException
{
public:
    using common::FormatException::FormatException;
};

// Every value a text, every key optional.
struct Data
{
    std::optional<std::string> windowsVersion;
    std::optional<std::string> windowsLink;
    std::optional<std::string> windowsUpdateBy;
    std::optional<std::string> windowsBuildNumber;
    std::optional<std::string> macosVersion;
    std::optional<std::string> macosLink;
    std::optional<std::string> macosUpdateBy;
    std::optional<std::string> macosBuildNumber;
    // carried for the mobile platforms, never used here
    std::optional<std::string> androidVersion;
    std::optional<std::string> androidLink;
    std::optional<std::string> androidUpdateBy;
    std::optional<std::string> androidBuildNumber;
    std::optional<std::string> iosVersion;
    std::optional<std::string> iosLink;
    std::optional<std::string> iosUpdateBy;
    std::optional<std::string> iosBuildNumber;

    [[nodiscard]] static Data fromJson(const nlohmann::ordered_json& object);
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    bool operator==(const Data&) const = default;
};

struct AppUpdateModel
{
    std::optional<std::string> message;
    std::optional<std::string> status;
    std::optional<std::int64_t> subSystem;
    std::optional<Data> data;

    // Throws UpdateNoticeException for text that is not a JSON object or a value of the
    // wrong kind.
    [[nodiscard]] static AppUpdateModel fromJson(std::string_view text);
    // "data" is left out when absent.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    bool operator==(const AppUpdateModel&) const = default;
};

enum class AppUpdateStatus { latestVersion, versionAvailable, versionExpired };

// An ISO 8601 date or date and time ("2026-12-15", "2026-12-15T10:00:00", with a
// fraction, "Z" or an offset); without a zone it is local time. Nothing when malformed.
[[nodiscard]] std::optional<std::time_t> parseIsoDate(std::string_view text);

// Nothing when the own build is as new as the published one; otherwise available while
// the Windows update-by date lies after `now`, expired from that moment on. Both
// update-by dates must be present and valid, and "data" present: otherwise throws
// UpdateNoticeException (the check ends and no notice shows).
[[nodiscard]] std::optional<AppUpdateStatus> getAppUpdateStatus(const AppUpdateModel& document,
                                                                std::int64_t ownBuildNumber, std::time_t now);

// What the wrapper shows after a check.
enum class NoticeState { initial, notRequired, available };
struct NoticeDecision
{
    NoticeState state = NoticeState::initial;
    AppUpdateStatus status = AppUpdateStatus::latestVersion;
    std::optional<AppUpdateModel> document;
};
// No document: not required. A document that breaks the rules: stays initial.
[[nodiscard]] NoticeDecision decide(const std::optional<AppUpdateModel>& document, std::int64_t ownBuildNumber,
                                    std::time_t now);

// The available notice's message.
[[nodiscard]] std::string availableMessage(const AppUpdateModel& document);

} // namespace app_update
