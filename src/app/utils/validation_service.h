#pragma once

#include <QStringList>

namespace app {

// The rule every new PIN must meet before the SDK is asked. PINs travel as lists of
// one-character texts, as the PIN fields collect them.
class ValidationService
{
public:
    // Joined, the PIN has 8 to 32 characters, each a printable ASCII character other than
    // "<", ">" and "\" (no blank, nothing outside ASCII), and holds at least three of the four
    // kinds: lower-case letter, upper-case letter, digit, other character.
    [[nodiscard]] static bool isValidPin(const QStringList& pin);
    // Same length and equal elements in the same order.
    [[nodiscard]] static bool isPinEqual(const QStringList& pin, const QStringList& repetition);
};

} // namespace app
