#pragma once

#include "headless_v2/src/domain/model/form_model.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The widget-free rules of the field controls: validation, input masks, character
// filters and the countdown text. The controls hold the entries and call these.
namespace headless_v2::field_rules {

// Remaining time as the code fields show it: days and hours only when needed, minutes
// without a leading zero, seconds with two digits (90 -> "1:30", 3661 -> "1:1:01").
[[nodiscard]] std::string toHHMMSS(std::int64_t seconds);
// The resend countdown's line: the server's text, one blank and the remaining time
// ("Retry in" and 30 -> "Retry in 0:30"; a text that ends in blanks gets no second one).
[[nodiscard]] std::string resendCountdownText(std::string_view text, std::int64_t seconds);

// Formats what the user typed by an input mask: "#" takes a digit, "A" a character that
// is not a digit, every other mask character is inserted as the user types; characters
// that do not fit their place are dropped, and so is everything beyond the mask.
// Texts are UTF-8; a mask of nothing leaves the text as it is.
[[nodiscard]] std::string applyMask(std::string_view typed, const std::optional<std::string>& mask);
// The text without the characters the mask inserted (those at the mask's literal places).
[[nodiscard]] std::string unmask(std::string_view text, const std::optional<std::string>& mask);
// Keeps only the characters that match the server's "allowedChars" expression (each
// character tested alone); a pattern that does not compile lets nothing through.
[[nodiscard]] std::string filterAllowed(std::string_view typed, const std::optional<std::string>& allowedChars);

[[nodiscard]] std::string trim(std::string_view text);
// Characters, not bytes, of a UTF-8 text.
[[nodiscard]] std::size_t characterCount(std::string_view text);

// The pattern test of text and password fields: no "regex" passes; otherwise the
// expression must be found somewhere in the text. A pattern that does not compile or
// hits the match limit fails the entry rather than the application.
[[nodiscard]] bool checkRegex(const FormFieldModel& field, std::string_view text);

// Text rule; `text` is the trimmed entry (the control shows the trimmed text too).
[[nodiscard]] bool validateText(const FormFieldModel& field, std::string_view trimmedText);
// Password rule: as the text rule, without trimming and without the editability test.
[[nodiscard]] bool validatePassword(const FormFieldModel& field, std::string_view text);
// Date rule on the local day `today`: an empty entry passes only when the field is
// optional; a field with a "regex" asks for a past date (a birth date), so its entry
// must match the expression, read as day, month and year split at the mask's separator
// (a real day of the calendar) and not lie after today.
[[nodiscard]] bool validateDate(const FormFieldModel& field, std::string_view text, std::chrono::year_month_day today);
// Code rule: exactly the code length, or optional.
[[nodiscard]] bool validateOtp(const FormFieldModel& field, std::string_view code);
// The code length of a one-time-code field: "maxLength" or 6.
[[nodiscard]] std::size_t otpLength(const FormFieldModel& field);

// Whether an entry counts as filled for the Next rule (nothing for a field that does
// not take part: no key, or "optional" true).
[[nodiscard]] std::optional<bool> entryFilled(const FormFieldModel& field, std::string_view text, bool valueMustChange);

// A countdown of whole seconds driven by ticks of one second. The shown count runs from
// `seconds` to 0, and the end comes one tick after 0 was shown; a countdown started at 0
// or below ends at once.
class Countdown
{
public:
    Countdown(std::int64_t seconds, std::function<void()> onEnd);
    // Starts (again) from the current count; the end is called at once when it is below 1.
    void start();
    // One second has passed. Returns false once the countdown has ended.
    bool tick();
    [[nodiscard]] std::int64_t remaining() const { return m_current < 0 ? 0 : m_current; }
    [[nodiscard]] bool running() const { return m_running; }

private:
    std::int64_t m_current;
    std::function<void()> m_onEnd;
    bool m_running = false;
};

} // namespace headless_v2::field_rules
