#pragma once

#include "pym_ui/scale.h"
#include "pym_ui/secure_text_rule.h"

#include <QByteArray>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include <optional>

namespace pym_ui {

class PymIconButton;
class PymText;

// A one-line field for a secret (a PIN). The characters typed are kept only in
// characters(); the field itself holds as many random fillers, drawn as bullets, renewed
// at every edit. Every edit reaches the characters exactly (see SecureCharacters); a
// paste is refused. Screen readers see protected text and hear no character.
class PymSecureTextField : public QLineEdit
{
    Q_OBJECT

public:
    // The longest secret the field takes; the PIN rule allows 32 characters.
    static constexpr int kPinMaxLength = 32;

    explicit PymSecureTextField(std::optional<int> maxLength, const QString& hint, QWidget* parent = nullptr);

    [[nodiscard]] const QStringList& characters() const { return m_characters.characters(); }
    // Empties the secret and the field.
    void clearSecret();

signals:
    // After every accepted edit, with the real characters (the same list object each time).
    void changed(const QStringList& characters);
    // The user submitted the field (Enter); carries the field's own text, that is
    // fillers, split into characters: callers take the secret from characters().
    void submitted(const QStringList& fillers);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void onTextEdited(const QString& text);
    void showFillers(int count, int cursor);

    SecureCharacters m_characters;
    SecureFieldSnapshot m_before;
    bool m_rewriting = false;
};

// A bar "|" that fades in and out, 500 ms each way, while it is shown.
class PymBlinkingCursorWidget : public QLabel
{
    Q_OBJECT

public:
    explicit PymBlinkingCursorWidget(QWidget* parent = nullptr);
};

// The framed secure input of the PIN screens: the field, and an eye that shows the real
// characters in clear over the field while the field keeps working underneath. Holding
// Backspace deletes one character; the arrow keys do not move the caret.
class PymSecureTextFieldWrapper : public QFrame, public Scalable
{
    Q_OBJECT

public:
    PymSecureTextFieldWrapper(const QByteArray& showPicture, const QByteArray& hidePicture, const QString& hint,
                              QWidget* parent = nullptr);

    [[nodiscard]] PymSecureTextField* field() const { return m_field; }
    [[nodiscard]] const QStringList& characters() const { return m_field->characters(); }
    void clearSecret() { m_field->clearSecret(); }
    [[nodiscard]] bool isTextShown() const { return m_shown; }
    [[nodiscard]] bool isEyeVisible() const;
    void toggleTextShown();

    void applyScale(double s) override;

signals:
    void changed(const QStringList& characters);
    void submitted(const QStringList& fillers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    PymSecureTextField* m_field;
    QWidget* m_clearRow;
    QLabel* m_clearText;
    PymBlinkingCursorWidget* m_cursor;
    PymIconButton* m_eye;
    QByteArray m_showPicture;
    QByteArray m_hidePicture;
    bool m_shown = false;
    bool m_framedFocused = false; // the frame's border shows the keyboard on the field
};

} // namespace pym_ui
