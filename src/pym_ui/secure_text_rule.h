#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pym_ui {

// What the secure field looked like just before an edit.
struct SecureFieldSnapshot
{
    QString text;           // the filler characters shown
    int cursor = 0;
    int selectionStart = -1; // -1: no selection
    int selectionLength = 0;
};

// One edit of the field: `removed` characters at `start` replaced by `inserted`.
struct SecureEdit
{
    int start = 0;
    int removed = 0;
    QString inserted;
};

// The edit that turned `before` into `after` with the caret at `afterCursor`. A
// selection is always what an edit replaces; without one, a longer text is an insertion
// at the caret and a shorter one a deletion before (backspace, word-backspace) or after
// (delete) the caret. None when the texts do not fit that reading, which the field
// treats like a refused paste.
[[nodiscard]] std::optional<SecureEdit> deduceSecureEdit(const SecureFieldSnapshot& before, const QString& after,
                                                         int afterCursor);

// The real characters of a secret, kept apart from the field's own text, one
// one-character text each. Every edit is applied exactly, so the list always equals what
// the user typed, in order, whatever was selected, deleted or replaced.
class SecureCharacters
{
public:
    explicit SecureCharacters(int maxLength) : m_maxLength(maxLength) {}

    enum class Outcome { applied, refused };

    // Applies `edit`. Refused, and nothing changes, when it inserts more than one
    // character (a paste: a secret is typed, never pasted), inserts white space, or would
    // make the list longer than the maximum length.
    Outcome apply(const SecureEdit& edit);
    void clear() { m_characters.clear(); }

    [[nodiscard]] const QStringList& characters() const { return m_characters; }
    [[nodiscard]] int size() const { return static_cast<int>(m_characters.size()); }
    [[nodiscard]] int maxLength() const { return m_maxLength; }

private:
    QStringList m_characters;
    int m_maxLength;
};

// Fresh filler characters for a field that holds `count` characters, drawn uniformly
// from 65 letters, digits and "[]+". They only hide the length's contents; they carry no
// secret.
[[nodiscard]] QString secureFillers(int count);

} // namespace pym_ui
