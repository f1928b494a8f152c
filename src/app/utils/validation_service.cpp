/*
 * Checks a new PIN in one pass over its joined characters, rejecting at the first forbidden one
 * and noting which kinds occur.
 */
#include "app/utils/validation_service.h"

namespace app {

namespace {

constexpr qsizetype kMinLength = 8;
constexpr qsizetype kMaxLength = 32;
constexpr int kKindsNeeded = 3;

bool isAllowed(char16_t c)
{
    // The range starts after the blank (32) and ends before DEL (127).
    return c >= 33 && c <= 126 && c != u'<' && c != u'>' && c != u'\\';
}

} // namespace

bool ValidationService::isValidPin(const QStringList& pin)
{
    const QString joined = pin.join(QString());
    if (joined.size() < kMinLength || joined.size() > kMaxLength)
        return false;
    bool lower = false;
    bool upper = false;
    bool digit = false;
    bool other = false;
    for (const QChar ch : joined) {
        const char16_t c = ch.unicode();
        if (!isAllowed(c))
            return false;
        if (c >= u'a' && c <= u'z')
            lower = true;
        else if (c >= u'A' && c <= u'Z')
            upper = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else
            other = true;
    }
    // "Abcdefg1" has three kinds and passes; "abcdefg1" has two and fails.
    return int(lower) + int(upper) + int(digit) + int(other) >= kKindsNeeded;
}

bool ValidationService::isPinEqual(const QStringList& pin, const QStringList& repetition)
{
    // Compares element by element, so {"ab"} differs from {"a", "b"} although both join to the
    // same text.
    return pin == repetition;
}

} // namespace app
