/*
 * Takes in a secret while the line edit itself holds only fillers, the typed characters being kept
 * apart in m_characters. Before a key or input method event reaches QLineEdit, the field records
 * its text, caret and selection; afterwards it deduces from the difference what was edited,
 * applies that to m_characters and writes fresh fillers. The wrapper frames this field and adds an
 * eye that lays the clear characters over it. Its refresh derives the whole look from the
 * characters, the focus and m_shown, and runs after each change of these.
 */
#include "pym_ui/pym_secure_text_field.h"

#include "pym_ui/palette.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "size_scale/size_scale_service.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QSequentialAnimationGroup>
#include <QStackedLayout>

namespace pym_ui {

// Without a given maximum the limit is 32767, QLineEdit's own default. The edit takes its limit
// from m_characters, so the two agree.
PymSecureTextField::PymSecureTextField(std::optional<int> maxLength, const QString& hint, QWidget* parent)
    : QLineEdit(parent)
    , m_characters(maxLength.value_or(32767))
{
    setEchoMode(QLineEdit::Password);
    setMaxLength(m_characters.maxLength());
    setPlaceholderText(hint);
    setContextMenuPolicy(Qt::NoContextMenu); // no copy or paste menu
    setDragEnabled(false);
    setFrame(false);
    // white space never enters a secret
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\S*")), this));
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; background: transparent; "
                                 "padding: 0 0 2px 8px; }"));
    if (accessibleName().isEmpty())
        setAccessibleName(hint);
    connect(this, &QLineEdit::textEdited, this, &PymSecureTextField::onTextEdited);
    // textChanged also fires when code sets the text. m_rewriting leaves out the field's own
    // rewriting, and the size check leaves out an edit that has already emptied m_characters, so
    // changed is not emitted twice.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // the screen emptied the field from outside
        if (!m_rewriting && text.isEmpty() && m_characters.size() > 0) {
            m_characters.clear();
            emit changed(m_characters.characters());
        }
    });
    // Listeners to submitted get one filler for each character, which tells them the length; the
    // characters themselves go out with changed.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        QStringList fillers;
        for (const QChar c : QLineEdit::text())
            fillers.append(QString(c));
        emit submitted(fillers);
    });
}

// Emits changed even if the field was already empty.
void PymSecureTextField::clearSecret()
{
    m_characters.clear();
    showFillers(0, 0);
    emit changed(m_characters.characters());
}

// The snapshot has to be taken before QLineEdit::event, which alters the text. A key may come
// first as a ShortcutOverride and then as a KeyPress; the later snapshot replaces the earlier one.
// Copy and cut are stopped in both forms: accepting the override keeps it from firing as a
// shortcut, and the key press that follows ends here too.
bool PymSecureTextField::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
            event->accept(); // the fillers are not worth copying, and a cut is no way to edit a secret
            return true;
        }
        [[fallthrough]];
    }
    case QEvent::InputMethod:
        m_before = {QLineEdit::text(), cursorPosition(), selectionStart(), static_cast<int>(selectedText().size())};
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void PymSecureTextField::mouseMoveEvent(QMouseEvent* event)
{
    event->accept(); // no selection by pointer
}

// The default would select text, which dragging is not allowed to do either.
void PymSecureTextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

// At this point the text mixes old fillers with whatever was just entered. An edit that cannot be
// deduced, or that m_characters refuses, is undone by writing fillers for the unchanged
// characters, and no changed is emitted.
void PymSecureTextField::onTextEdited(const QString& text)
{
    const int cursor = cursorPosition();
    const std::optional<SecureEdit> edit = deduceSecureEdit(m_before, text, cursor);
    if (!edit || m_characters.apply(*edit) == SecureCharacters::Outcome::refused) {
        // as before, with new fillers, the caret at the end
        showFillers(m_characters.size(), m_characters.size());
        return;
    }
    // The caret goes behind what was inserted: one character inserted at 3 puts it at 4. A
    // deletion inserts nothing and leaves the caret at its start.
    showFillers(m_characters.size(), edit->start + static_cast<int>(edit->inserted.size()));
    emit changed(m_characters.characters());
}

// m_rewriting must be set around setText, or a count of 0 could be taken for the screen emptying
// the field. setText also clears the undo history, so Undo cannot bring back a text that
// m_characters no longer matches.
void PymSecureTextField::showFillers(int count, int cursor)
{
    m_rewriting = true;
    setText(secureFillers(count));
    setCursorPosition(cursor);
    m_rewriting = false;
}

PymBlinkingCursorWidget::PymBlinkingCursorWidget(QWidget* parent)
    : QLabel(QStringLiteral("|"), parent)
{
    // A label without an accessible name is announced by its text, here the bar.
    setAccessibleName(QString(QChar(' ')));
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fadeIn = new QPropertyAnimation(effect, "opacity");
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->setDuration(500);
    auto* fadeOut = new QPropertyAnimation(effect, "opacity");
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    fadeOut->setDuration(500);
    // The group takes ownership of both animations. One blink lasts 500 + 500 = 1000 ms, and a
    // loop count of -1 repeats it without end.
    auto* blink = new QSequentialAnimationGroup(this);
    blink->addAnimation(fadeIn);
    blink->addAnimation(fadeOut);
    blink->setLoopCount(-1);
    blink->start();
}

PymSecureTextFieldWrapper::PymSecureTextFieldWrapper(const QByteArray& showPicture, const QByteArray& hidePicture,
                                                     const QString& hint, QWidget* parent)
    : QFrame(parent)
    , m_field(new PymSecureTextField(PymSecureTextField::kPinMaxLength, hint, this))
    , m_clearRow(new QWidget(this))
    , m_clearText(new QLabel(m_clearRow))
    , m_cursor(new PymBlinkingCursorWidget(m_clearRow))
    , m_eye(new PymIconButton(showPicture, QStringLiteral("Show PIN"), palette::kPrimary, 30, 30, this))
    , m_showPicture(showPicture)
    , m_hidePicture(hidePicture)
{
    // The style sheet in refresh selects the frame by this name. QLabel is a QFrame too, so a
    // plain QFrame selector would also put a border around the labels inside.
    setObjectName(QStringLiteral("secureFrame"));
    // Characters such as < must appear as typed, not be read as markup.
    m_clearText->setTextFormat(Qt::PlainText);
    // the clear characters are for the eyes only; a screen reader never reads them out
    m_clearText->setAccessibleName(QStringLiteral("PIN shown"));
    auto* clearLayout = new QHBoxLayout(m_clearRow);
    clearLayout->setContentsMargins(8, 0, 0, 3);
    clearLayout->setSpacing(0);
    clearLayout->addWidget(m_clearText);
    clearLayout->addWidget(m_cursor);
    clearLayout->addStretch(1);
    m_clearRow->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* area = new QWidget(this);
    auto* stack = new QStackedLayout(area);
    // Both layers stay visible at once, with the clear row raised on top. As it lets the mouse
    // through, clicks still reach the field beneath.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_clearRow);
    stack->addWidget(m_field);
    m_clearRow->raise();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 10, 0);
    row->setSpacing(5);
    row->addWidget(area, 1);
    row->addWidget(m_eye);

    setFocusProxy(m_field);
    m_field->installEventFilter(this);
    m_eye->setFocusPolicy(Qt::NoFocus); // the keyboard stays with the field
    connect(m_eye, &PymIconButton::tapped, this, &PymSecureTextFieldWrapper::toggleTextShown);
    connect(m_field, &PymSecureTextField::changed, this, [this](const QStringList& characters) {
        // Refreshed first, so that listeners to changed find the eye and the clear text up to
        // date.
        refresh();
        emit changed(characters);
    });
    connect(m_field, &PymSecureTextField::submitted, this, &PymSecureTextFieldWrapper::submitted);
    applyScale(scaleOf(this));
    refresh();
}

bool PymSecureTextFieldWrapper::isEyeVisible() const
{
    // isHidden tells what refresh chose, even while the window is not shown yet; isVisible would
    // be false until then.
    return !m_eye->isHidden();
}

// With no text refresh sets m_shown back to false, so the toggle then only moves the focus to the
// field.
void PymSecureTextFieldWrapper::toggleTextShown()
{
    m_shown = !m_shown;
    refresh();
    m_field->setFocus(Qt::OtherFocusReason);
}

// The height follows the service's text factor and not s: a factor of 1.25 gives 50. The eye and
// the two fonts follow s.
void PymSecureTextFieldWrapper::applyScale(double s)
{
    setFixedHeight(static_cast<int>(40 * size_scale::SizeScaleService::getTextScaleFactor()));
    m_eye->applyScale(s);
    QFont font = kitFont(this->font(), 14, 400, s);
    m_clearText->setFont(font);
    m_cursor->setFont(font);
}

void PymSecureTextFieldWrapper::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QFrame::showEvent(event);
}

// Runs before the field's own event(), so a key swallowed here changes neither the fillers nor the
// characters.
bool PymSecureTextFieldWrapper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Backspace:
                if (event->type() == QEvent::KeyPress && key->isAutoRepeat())
                    return true; // holding Backspace deletes one character
                break;
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                return true; // the caret stays at the end of what was typed
            default:
                break;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Qt has already moved the focus when these events arrive, so refresh reads the new
            // state.
            refresh();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void PymSecureTextFieldWrapper::refresh()
{
    // The frame is what shows the field, so it shows the keyboard as every field's border
    // does: the field itself draws no frame, and a frame's own :focus never holds (the field
    // behind its focus proxy has the keyboard, not the frame).
    const bool focused = m_field->hasFocus();
    // The style sheet is set only when the focus changed, as each setting restyles the frame and
    // its children. The check for an empty sheet makes the first call set it in any case.
    if (focused != m_framedFocused || styleSheet().isEmpty()) {
        m_framedFocused = focused;
        setStyleSheet(QStringLiteral("QFrame#secureFrame { border: %1px solid %2; border-radius: 10px; background: white; }")
                          .arg(focused ? 2 : 1)
                          .arg((focused ? palette::kPrimary : palette::kFieldBorder).name()));
    }
    const bool hasText = !m_field->characters().isEmpty();
    // Once the field is emptied, the next secret starts hidden. This must come before the lines
    // below, which all read m_shown.
    if (!hasText)
        m_shown = false;
    m_eye->setVisible(hasText);
    m_eye->setMarkup(m_shown ? m_hidePicture : m_showPicture);
    m_eye->setAccessibleName(m_shown ? QStringLiteral("Hide PIN") : QStringLiteral("Show PIN"));
    m_clearRow->setVisible(m_shown);
    // The label is emptied when hidden, so it does not go on holding the clear characters.
    m_clearText->setText(m_shown ? m_field->characters().join(QString()) : QString());
    m_cursor->setVisible(m_shown && m_field->hasFocus());
    // the field keeps working underneath, invisible while the clear text is shown
    QPalette pal = m_field->palette();
    // Without this the bullets would show through the clear characters drawn above them.
    pal.setColor(QPalette::Text, m_shown ? QColor(Qt::transparent) : palette::kFieldText);
    m_field->setPalette(pal);
}

} // namespace pym_ui
