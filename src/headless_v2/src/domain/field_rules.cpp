/*
 * Checks and formats field entries without touching a widget. Texts are first cut into UTF-8
 * characters, so masks, filters and length limits count what the user sees as typed rather than
 * bytes. The validators share one length rule and then run the field's own expression or the
 * calendar test. The countdown keeps its own state and moves only when its owner calls tick.
 */
#include "headless_v2/src/domain/field_rules.h"

#include "headless_v2/src/domain/server_regex.h"

#include <charconv>
#include <optional>
#include <vector>

namespace headless_v2::field_rules {
namespace {

// The UTF-8 characters of a text; a stray byte counts as one character.
std::vector<std::string_view> characters(std::string_view text)
{
    // The pieces are views into the text, so the text must outlive the result.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three, and a continuation
        // byte standing alone counts as one.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text shrinks to one byte, which keeps the loop
        // below from reading past the end.
        if (i + length > text.size())
            length = 1;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

bool isDigit(std::string_view character)
{
    return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

bool isPlaceholder(std::string_view maskCharacter)
{
    return maskCharacter == "#" || maskCharacter == "A";
}

bool fits(std::string_view maskCharacter, std::string_view character)
{
    // Callers ask isPlaceholder first, so anything but "#" is "A" here, and "A" takes blanks and
    // punctuation as well as letters.
    return maskCharacter == "#" ? isDigit(character) : !isDigit(character);
}

const Attributes* attributesOf(const FormFieldModel& field)
{
    return field.attributes ? &*field.attributes : nullptr;
}

bool isOptional(const FormFieldModel& field)
{
    const Attributes* a = attributesOf(field);
    return a && a->optional.value_or(false);
}

// The length rule shared by the text, password and date rules.
bool lengthThen(const FormFieldModel& field, std::string_view text, const std::function<bool()>& test)
{
    const Attributes* a = attributesOf(field);
    // With a minimum of 4, "abc" fails, "abcd" goes on to the test, and an empty entry passes only
    // in an optional field. Without a minimum, even an empty entry goes to the test.
    const std::int64_t minimum = a && a->minLength ? *a->minLength : 0;
    const auto length = static_cast<std::int64_t>(characterCount(text));
    if (length >= minimum)
        return test();
    if (!text.empty())
        return false;
    return isOptional(field);
}

// The separator of a date entry: the first character of the mask that is not "#", or
// "." when there is none.
std::string dateSeparator(const std::optional<std::string>& mask)
{
    // "##/##/####" gives "/"; a mask made only of "#" falls through to the dot.
    if (mask) {
        for (const auto character : characters(*mask)) {
            if (character != "#")
                return std::string(character);
        }
    }
    return ".";
}

// Day, month and year, in this order, split at the separator: exactly three pieces of
// digits that name a day of the calendar (no rolling over of a 32nd day or a 13th month).
std::optional<std::chrono::year_month_day> readDate(std::string_view text, const std::string& separator)
{
    std::vector<std::string_view> pieces;
    // The separator must not be empty, or the search would match at 0 forever; dateSeparator
    // always returns one character. A trailing separator leaves an empty last piece, which is
    // refused below.
    while (true) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            break;
        text = text.substr(at + separator.size());
    }
    if (pieces.size() != 3)
        return std::nullopt;
    unsigned numbers[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto piece = pieces[i];
        // At most four digits keep the number within range, so the result of from_chars needs no
        // check. Signs and blanks are refused here too.
        if (piece.empty() || piece.size() > 4 || piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        (void)std::from_chars(piece.data(), piece.data() + piece.size(), numbers[i]);
    }
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(numbers[2])), std::chrono::month(numbers[1]),
                                           std::chrono::day(numbers[0])};
    // ok() refuses days such as 31 February, but the calendar type accepts a year 0, which
    // therefore needs its own test.
    if (!date.ok() || numbers[2] == 0)
        return std::nullopt;
    return date;
}

} // namespace

std::string toHHMMSS(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    const std::int64_t days = seconds / 86400;
    const std::int64_t hours = seconds / 3600 % 24;
    const std::int64_t minutes = seconds / 60 % 60;
    const std::int64_t secs = seconds % 60;
    std::string text;
    if (days != 0)
        text += std::to_string(days) + ":";
    // Once days are shown the hours must follow even at zero, or the places would shift: 86400
    // gives "1:0:0:00".
    if (!text.empty() || hours != 0)
        text += std::to_string(hours) + ":";
    text += std::to_string(minutes) + ":";
    if (secs < 10)
        text += '0';
    text += std::to_string(secs);
    return text;
}

std::string resendCountdownText(std::string_view text, std::int64_t seconds)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string line(text);
    if (!line.empty())
        line += ' ';
    return line + toHHMMSS(seconds);
}

std::string applyMask(std::string_view typed, const std::optional<std::string>& mask)
{
    if (!mask)
        return std::string(typed);
    const auto maskChars = characters(*mask);
    const auto input = characters(typed);
    std::string out;
    std::size_t m = 0;
    std::size_t i = 0;
    // The loop stops when either side runs out, so a literal appears only once another character
    // follows it. With the mask "##.##", "12" stays "12", while "1a23" drops the "a", inserts the
    // dot before the "3" and gives "12.3".
    while (m < maskChars.size() && i < input.size()) {
        if (isPlaceholder(maskChars[m])) {
            if (fits(maskChars[m], input[i])) {
                out += input[i];
                ++m;
            }
            ++i; // a character that does not fit its place is dropped
        } else {
            out += maskChars[m];
            if (input[i] == maskChars[m])
                ++i; // the user typed the inserted character himself
            ++m;
        }
    }
    return out;
}

std::string unmask(std::string_view text, const std::optional<std::string>& mask)
{
    if (!mask)
        return std::string(text);
    const auto maskChars = characters(*mask);
    const auto input = characters(text);
    std::string out;
    // Works by position, so the text must be laid out by the same mask: "12.3" under "##.##" gives
    // "123". A character that differs from the literal at its place is kept, as is everything
    // beyond the mask.
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (i >= maskChars.size() || isPlaceholder(maskChars[i]) || input[i] != maskChars[i])
            out += input[i];
    }
    return out;
}

std::string filterAllowed(std::string_view typed, const std::optional<std::string>& allowedChars)
{
    if (!allowedChars)
        return std::string(typed);
    const auto regex = ServerRegex::compile(*allowedChars);
    if (!regex)
        return {};
    std::string out;
    for (const auto character : characters(typed)) {
        // A search that cannot be completed counts as no match, so the character is dropped.
        if (regex->search(character).value_or(false))
            out += character;
    }
    return out;
}

std::string trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::size_t characterCount(std::string_view text)
{
    return characters(text).size();
}

bool checkRegex(const FormFieldModel& field, std::string_view text)
{
    const Attributes* a = attributesOf(field);
    if (!a || !a->regex)
        return true;
    return searchServerRegex(*a->regex, text).value_or(false);
}

bool validateText(const FormFieldModel& field, std::string_view trimmedText)
{
    const Attributes* a = attributesOf(field);
    // Only an explicit false skips the checks; a field that leaves "editable" out is checked like
    // any other.
    if (a && a->editable == false)
        return true;
    return lengthThen(field, trimmedText, [&] { return checkRegex(field, trimmedText); });
}

bool validatePassword(const FormFieldModel& field, std::string_view text)
{
    return lengthThen(field, text, [&] { return checkRegex(field, text); });
}

bool validateDate(const FormFieldModel& field, std::string_view text, std::chrono::year_month_day today)
{
    if (text.empty())
        return isOptional(field); // an empty entry is no date, whatever the minimum length
    // The minimum length still comes first. The lambda may capture by reference because lengthThen
    // runs it before returning.
    return lengthThen(field, text, [&] {
        const Attributes* a = attributesOf(field);
        if (!a || !a->regex)
            return true; // the field declares no date format to check against
        if (!searchServerRegex(*a->regex, text).value_or(false))
            return false; // not in the field's format (or an expression that cannot be run)
        const auto date = readDate(text, dateSeparator(a->mask));
        return date && *date <= today; // a past date: today is the latest that passes
    });
}

std::size_t otpLength(const FormFieldModel& field)
{
    const Attributes* a = attributesOf(field);
    // A length outside 1 to 64 is ignored, so a "maxLength" of 0 or 100 gives 6.
    if (a && a->maxLength && *a->maxLength > 0 && *a->maxLength <= 64)
        return static_cast<std::size_t>(*a->maxLength);
    return 6;
}

bool validateOtp(const FormFieldModel& field, std::string_view code)
{
    if (characterCount(code) == otpLength(field))
        return true;
    return isOptional(field);
}

std::optional<bool> entryFilled(const FormFieldModel& field, std::string_view text, bool valueMustChange)
{
    if (!field.key || isOptional(field))
        return std::nullopt;
    bool filled = !text.empty();
    // Only the entry is trimmed for the comparison. With no earlier value, an entry of blanks
    // becomes "" and counts as not filled.
    if (filled && valueMustChange)
        filled = trim(text) != field.value.value_or("");
    return filled;
}

Countdown::Countdown(std::int64_t seconds, std::function<void()> onEnd)
    : m_current(seconds), m_onEnd(std::move(onEnd))
{
}

void Countdown::start()
{
    // Stopped before the end is reported, so the callback finds running() false.
    m_running = false;
    if (m_current < 1) {
        if (m_onEnd)
            m_onEnd();
        return;
    }
    m_running = true;
}

bool Countdown::tick()
{
    if (!m_running)
        return false;
    // Started at 2, the first two ticks show 1 and 0 and return true; the third calls the end and
    // returns false. Later ticks do nothing until start is called again.
    if (m_current > 0) {
        --m_current;
        return true;
    }
    m_running = false;
    if (m_onEnd)
        m_onEnd();
    return false;
}

} // namespace headless_v2::field_rules
