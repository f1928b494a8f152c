/*
 * Turns the settings document into AppUpdateModel and Data and back, reads its dates, and decides
 * from the own build number and the time whether a notice is due. Text goes through
 * AppUpdateModel::fromJson, which hands the nested object to Data::fromJson; decide then calls
 * getAppUpdateStatus on the result and maps its answer, or its exception, to a NoticeDecision.
 * Values that do not fit raise UpdateNoticeException, both while parsing and while deciding. The
 * time comes in as an argument, so the decision reads no clock.
 */
#include "app_update/notice/remote_update_notice.h"

#include <array>
#include <charconv>

namespace app_update {
namespace {

using Json = nlohmann::ordered_json;

// A missing key and a JSON null both come back as nothing, while an empty text stays a value. A
// number or a boolean is not converted: it throws.
std::optional<std::string> optText(const Json& object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw UpdateNoticeException("Key \"" + std::string(key) + "\": expected a text");
    return found->get<std::string>();
}

template <typename T>
Json orNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

using Member = std::optional<std::string> Data::*;
// One table drives both Data::fromJson and Data::toJson, and its order is the order of the keys
// written. The array size has to match the rows: a spare element would hold an empty key and a
// null member pointer, which the loops would then follow.
constexpr std::array<std::pair<std::string_view, Member>, 16> kDataKeys{{
    {"windows_version", &Data::windowsVersion},
    {"windows_link", &Data::windowsLink},
    {"windows_update_by", &Data::windowsUpdateBy},
    {"windows_build_number", &Data::windowsBuildNumber},
    {"macos_version", &Data::macosVersion},
    {"macos_link", &Data::macosLink},
    {"macos_update_by", &Data::macosUpdateBy},
    {"macos_build_number", &Data::macosBuildNumber},
    {"android_version", &Data::androidVersion},
    {"android_link", &Data::androidLink},
    {"android_update_by", &Data::androidUpdateBy},
    {"android_build_number", &Data::androidBuildNumber},
    {"ios_version", &Data::iosVersion},
    {"ios_link", &Data::iosLink},
    {"ios_update_by", &Data::iosUpdateBy},
    {"ios_build_number", &Data::iosBuildNumber},
}};

// Reads `count` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, std::size_t count, int& out)
{
    // On failure `pos` stays where it was, so parseIsoDate can try for minutes and, when there are
    // none, read a zone at the same place.
    if (pos + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool skip(std::string_view text, std::size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Days since 1970-01-01 in the Gregorian calendar, counted in eras of 400 years, 146097 days each.
// For 1970-01-01 itself: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
// 135080 - 719468 = 0.
std::time_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year starts in March here, so January and February belong to the year before and a leap
    // day falls at its end, where it shifts no other month.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::time_t>(era * 146097 + static_cast<std::int64_t>(doe) - 719468);
}

} // namespace

Data Data::fromJson(const Json& object)
{
    Data data;
    for (const auto& [key, member] : kDataKeys)
        data.*member = optText(object, key);
    return data;
}

Json Data::toJson() const
{
    Json object = Json::object();
    for (const auto& [key, member] : kDataKeys)
        object[std::string(key)] = orNull(this->*member);
    return object;
}

AppUpdateModel AppUpdateModel::fromJson(std::string_view text)
{
    Json object;
    try {
        object = Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) { // parse errors and numbers out of range
        throw UpdateNoticeException("The settings document is not JSON");
    }
    if (!object.is_object())
        throw UpdateNoticeException("The settings document is not a JSON object");
    AppUpdateModel model;
    model.message = optText(object, "message");
    model.status = optText(object, "status");
    if (const auto sub = object.find("subSystem"); sub != object.end() && !sub->is_null()) {
        if (!sub->is_number_integer())
            throw UpdateNoticeException("Key \"subSystem\": expected an integer");
        model.subSystem = sub->get<std::int64_t>();
    }
    if (const auto data = object.find("data"); data != object.end() && !data->is_null()) {
        if (!data->is_object())
            throw UpdateNoticeException("Key \"data\": expected an object");
        model.data = Data::fromJson(*data);
    }
    return model;
}

Json AppUpdateModel::toJson() const
{
    Json object = Json::object();
    object["message"] = orNull(message);
    object["status"] = orNull(status);
    object["subSystem"] = orNull(subSystem);
    if (data)
        object["data"] = data->toJson();
    return object;
}

std::optional<std::time_t> parseIsoDate(std::string_view text)
{
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!digits(text, pos, 4, year))
        return std::nullopt;
    // The first dash settles the form: 2026-12-15 and 20261215 pass, while 2026-1215 fails for
    // want of the second dash.
    const bool extended = skip(text, pos, '-');
    if (!digits(text, pos, 2, month) || (extended && !skip(text, pos, '-')) || !digits(text, pos, 2, day))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    bool zoned = false;
    int offsetSeconds = 0;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        if (!digits(text, pos, 2, hour))
            return std::nullopt;
        const bool colons = skip(text, pos, ':');
        if (digits(text, pos, 2, minute)) {
            // Seconds follow a second colon or, in the form without colons, another digit; T10:00
            // and T1000 leave them at 0.
            if ((colons && skip(text, pos, ':')) || (!colons && pos < text.size() && text[pos] >= '0' && text[pos] <= '9'))
                if (!digits(text, pos, 2, second))
                    return std::nullopt;
            // The fraction needs at least one digit and is then dropped: 10:00:00.9 counts as
            // 10:00:00.
            if (skip(text, pos, '.') || skip(text, pos, ',')) {
                const std::size_t start = pos;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                    ++pos;
                if (pos == start)
                    return std::nullopt;
            }
        } else if (colons) {
            return std::nullopt;
        }
        if (hour > 24 || minute > 59 || second > 59)
            return std::nullopt;
        if (skip(text, pos, 'Z') || skip(text, pos, 'z')) {
            zoned = true;
        } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            const int sign = text[pos++] == '-' ? -1 : 1;
            int oh = 0, om = 0;
            if (!digits(text, pos, 2, oh))
                return std::nullopt;
            skip(text, pos, ':');
            if (pos < text.size() && !digits(text, pos, 2, om))
                return std::nullopt;
            zoned = true;
            // The offset is taken off to reach UTC: 10:00+02:00 gives 7200 seconds and so 08:00
            // UTC.
            offsetSeconds = sign * (oh * 3600 + om * 60);
        }
    }
    if (pos != text.size())
        return std::nullopt;
    if (zoned) {
        return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
               + hour * 3600 + minute * 60 + second - offsetSeconds;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 leaves it to mktime to find out whether summer time holds on that date.
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    if (at == static_cast<std::time_t>(-1))
        return std::nullopt;
    return at;
}

std::optional<AppUpdateStatus> getAppUpdateStatus(const AppUpdateModel& document, std::int64_t ownBuildNumber,
                                                  std::time_t now)
{
    if (!document.data)
        throw UpdateNoticeException("No \"data\"");
    const Data& data = *document.data;
    // The macOS date is only checked for being there and valid; the comparison below uses the
    // Windows one.
    if (!data.macosUpdateBy || !parseIsoDate(*data.macosUpdateBy))
        throw UpdateNoticeException("Key \"macos_update_by\": expected a date");
    const auto updateBy = data.windowsUpdateBy ? parseIsoDate(*data.windowsUpdateBy) : std::nullopt;
    if (!updateBy)
        throw UpdateNoticeException("Key \"windows_update_by\": expected a date");
    std::int64_t published = 0;
    const std::string& number = data.windowsBuildNumber.value_or("");
    // from_chars takes no leading plus, so it is stepped over: "+120" reads as 120.
    const char* begin = number.data() + (!number.empty() && number.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, number.data() + number.size(), published);
    // Text left after the digits, as in "120a", and a number too large for 64 bits are refused.
    // This comes before the build comparison, so a malformed number throws even when the own build
    // is current.
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        throw UpdateNoticeException("Key \"windows_build_number\": expected a whole number");
    if (ownBuildNumber >= published)
        return std::nullopt;
    // A date without a time means local midnight at its start: with 2026-12-15 the notice turns to
    // expired as that day begins.
    return *updateBy > now ? AppUpdateStatus::versionAvailable : AppUpdateStatus::versionExpired;
}

NoticeDecision decide(const std::optional<AppUpdateModel>& document, std::int64_t ownBuildNumber, std::time_t now)
{
    if (!document)
        return NoticeDecision{NoticeState::notRequired, AppUpdateStatus::latestVersion, std::nullopt};
    try {
        const auto status = getAppUpdateStatus(*document, ownBuildNumber, now);
        if (!status)
            return NoticeDecision{NoticeState::notRequired, AppUpdateStatus::latestVersion, std::nullopt};
        return NoticeDecision{NoticeState::available, *status, document};
    } catch (const UpdateNoticeException&) {
        // The default state, initial, tells AppUpdateCubit::checkVersion to emit nothing.
        return NoticeDecision{};
    }
}

std::string availableMessage(const AppUpdateModel& document)
{
    std::string message(kAvailableMessagePrefix);
    // After versionAvailable the date is there, since getAppUpdateStatus has required it; without
    // one the prefix stands alone.
    if (document.data && document.data->windowsUpdateBy)
        message += *document.data->windowsUpdateBy;
    return message;
}

} // namespace app_update
