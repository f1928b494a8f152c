/*
 * Keeps a secret's real characters in step with a field that shows fillers. deduceSecureEdit
 * compares the field before and after a change and names the edit, SecureCharacters::apply carries
 * it out on the real list or refuses it whole, and secureFillers supplies new text to show.
 */
#include "pym_ui/secure_text_rule.h"

#include <QRandomGenerator>

namespace pym_ui {

namespace {

constexpr char kFillerAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[]+";
constexpr int kFillerCount = sizeof(kFillerAlphabet) - 1;
static_assert(kFillerCount == 65);

} // namespace

std::optional<SecureEdit> deduceSecureEdit(const SecureFieldSnapshot& before, const QString& after, int afterCursor)
{
    const QString& old = before.text;
    const int oldLength = static_cast<int>(old.size());
    const int newLength = static_cast<int>(after.size());
    SecureEdit edit;
    if (before.selectionStart >= 0 && before.selectionLength > 0) {
        edit.start = before.selectionStart;
        edit.removed = before.selectionLength;
        // With positions 1 and 2 of "abcd" selected, typing x leaves the caret at 2, so one
        // character from position 1 was inserted.
        edit.inserted = after.mid(edit.start, afterCursor - edit.start);
    } else if (newLength > oldLength) {
        edit.start = before.cursor;
        edit.inserted = after.mid(edit.start, newLength - oldLength);
    } else {
        edit.removed = oldLength - newLength;
        // Backspace moves the caret from 3 to 2, so the cut starts at 2; delete leaves it at 3, so
        // the cut starts there.
        edit.start = afterCursor < before.cursor ? afterCursor : before.cursor;
    }
    if (edit.start < 0 || edit.start + edit.removed > oldLength || afterCursor < edit.start)
        return std::nullopt;
    // the reading must rebuild exactly the text the field now shows
    if (old.left(edit.start) + edit.inserted + old.mid(edit.start + edit.removed) != after)
        return std::nullopt;
    return edit;
}

SecureCharacters::Outcome SecureCharacters::apply(const SecureEdit& edit)
{
    // Size counts UTF-16 units, so a character that needs a surrogate pair is refused too.
    if (edit.inserted.size() > 1)
        return Outcome::refused;
    for (const QChar c : edit.inserted)
        if (c.isSpace())
            return Outcome::refused;
    if (edit.start < 0 || edit.start + edit.removed > size())
        return Outcome::refused;
    // Removed characters count first, so a full list still accepts a replacement.
    if (size() - edit.removed + edit.inserted.size() > m_maxLength)
        return Outcome::refused;
    m_characters.remove(edit.start, edit.removed);
    if (!edit.inserted.isEmpty())
        m_characters.insert(edit.start, edit.inserted);
    return Outcome::applied;
}

QString secureFillers(int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(QChar::fromLatin1(kFillerAlphabet[QRandomGenerator::global()->bounded(kFillerCount)]));
    return text;
}

} // namespace pym_ui
