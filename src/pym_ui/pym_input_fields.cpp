/*
 * Two styled text fields: one is a line edit itself, the other wraps a line edit and lays an eye
 * button over its right end. The plain field rebuilds its style sheet whenever its scale or
 * disabled border changes. In the password field, text changes, focus changes, resizes and taps on
 * the eye all lead to refresh(), which works out the echo mode, font and eye afresh from the
 * present state.
 */
#include "pym_ui/pym_input_fields.h"

#include "pym_ui/palette.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "size_scale/size_scale_service.h"

#include <QEvent>
#include <QHBoxLayout>

namespace pym_ui {

namespace {

// Keeps the alpha, written first: black at alpha 128 gives #80000000.
QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

PymTextInputField::PymTextInputField(const TextInputOptions& options, QWidget* parent)
    : QLineEdit(parent)
    , m_options(options)
{
    setPlaceholderText(options.hint);
    if (accessibleName().isEmpty())
        setAccessibleName(options.hint);
    setInputMethodHints(Qt::ImhNoPredictiveText);
    applyScale(scaleOf(this));
}

void PymTextInputField::setDisabledBorder(const QColor& colour)
{
    // Kept in the options, because applyScale() rebuilds the whole style sheet from them on each
    // show.
    m_options.disabledBorder = colour;
    restyle();
}

void PymTextInputField::applyScale(double s)
{
    m_scale = s;
    setFont(kitFont(font(), 14, 400, size_scale::SizeScaleService::getTextScaleFactor()));
    // The height follows both the text scale and s, cut to whole pixels: 1.25 for each gives 62.5,
    // so 62. The font is given the text scale alone.
    setFixedHeight(static_cast<int>(40 * size_scale::SizeScaleService::getTextScaleFactor() * s));
    restyle();
}

void PymTextInputField::restyle()
{
    const int h = scaled(12, m_scale);
    // Each arg() call fills the lowest-numbered places still left, so the order of the calls is
    // fixed: the first takes %1 to %3, the padding %4, the last %5 and %6.
    setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                 "padding: 0 %4px; }"
                                 "QLineEdit:focus { border-color: %5; }"
                                 "QLineEdit:disabled { border-color: %6; color: %1; }")
                      .arg(css(palette::kFieldText), m_options.fill ? css(*m_options.fill) : QStringLiteral("transparent"),
                           css(palette::kFieldBorder))
                      .arg(h)
                      .arg(css(palette::kPrimary), css(m_options.disabledBorder)));
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, m_options.hintColour);
    setPalette(pal);
}

void PymTextInputField::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QLineEdit::showEvent(event);
    if (m_options.autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

PymPasswordInputField::PymPasswordInputField(const QByteArray& hiddenPicture, const QByteArray& visiblePicture,
                                             const TextInputOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_eye(new PymIconButton(hiddenPicture, QStringLiteral("Show text"), std::nullopt, std::nullopt, std::nullopt, this))
    , m_hiddenPicture(hiddenPicture)
    , m_visiblePicture(visiblePicture)
    , m_options(options)
{
    m_edit->setPlaceholderText(options.hint);
    m_edit->setAccessibleName(options.hint);
    m_edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; color: %1; background: %2; "
                                         "border: 1px solid %3; border-radius: 8px; padding: 0 40px 0 12px; }"
                                         "QLineEdit:focus { border-color: %4; }")
                              .arg(css(palette::kFieldText),
                                   options.fill ? css(*options.fill) : QStringLiteral("transparent"),
                                   css(palette::kFieldBorder), css(palette::kPrimary)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    m_eye->setParent(this);
    // A tap on the eye must not take the keyboard from the edit.
    m_eye->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    // The text shown, not the signal's: a screen that rewrites an edit (textEdited) has the
    // edit's own change reported after its rewrite, with the text it replaced.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // A listener may rewrite the edit during this signal; refresh() comes after it and reads
        // the text that is then in place.
        emit changed(m_edit->text());
        refresh();
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit submitted(m_edit->text()); });
    connect(m_eye, &PymIconButton::tapped, this, &PymPasswordInputField::toggleObscure);
    applyScale(scaleOf(this));
    refresh();
}

bool PymPasswordInputField::isEyeVisible() const
{
    // isHidden() reports the eye's own state, so the answer holds even while the field itself is
    // not yet on screen; isVisible() would be false then.
    return !m_eye->isHidden();
}

void PymPasswordInputField::toggleObscure()
{
    // Focus comes first so that the refresh() below already finds the edit focused and gives the
    // eye the primary colour.
    m_edit->setFocus(Qt::OtherFocusReason);
    m_obscure = !m_obscure;
    refresh();
}

void PymPasswordInputField::applyScale(double s)
{
    const double t = size_scale::SizeScaleService::getTextScaleFactor();
    setFixedHeight(static_cast<int>(40 * t * s));
    m_edit->setFixedHeight(static_cast<int>(40 * t * s));
    // The eye is scaled before refresh(), which measures it to size and place it.
    m_eye->applyScale(s);
    refresh();
}

// Safe to repeat, since it derives everything from m_obscure and the edit's text, focus and size,
// and does not change the text.
void PymPasswordInputField::refresh()
{
    m_edit->setEchoMode(m_obscure ? QLineEdit::Password : QLineEdit::Normal);
    QFont font = kitFont(m_edit->font(), 14, 400, size_scale::SizeScaleService::getTextScaleFactor());
    // The font is built from the edit's present one, so the spacing is set back to 0 explicitly
    // when the text is shown.
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_obscure ? 2.0 : 0.0);
    m_edit->setFont(font);
    // Text made only of spaces counts as empty and shows no eye.
    m_eye->setVisible(!m_edit->text().trimmed().isEmpty());
    m_eye->setMarkup(m_obscure ? m_hiddenPicture : m_visiblePicture);
    m_eye->setAccessibleName(m_obscure ? QStringLiteral("Show text") : QStringLiteral("Hide text"));
    m_eye->setColour(m_edit->hasFocus() ? std::optional<QColor>(palette::kPrimary) : std::nullopt);
    const int side = std::max(m_eye->sizeHint().height(), 16);
    m_eye->setFixedSize(side, side);
    // The eye is in no layout, so it is placed by hand: in a field of 300 by 40 an eye of 24 goes
    // to x 270, y 8, within the 40px of right padding the style sheet keeps free of text.
    m_eye->move(width() - side - 6, (height() - side) / 2);
    m_eye->raise();
}

void PymPasswordInputField::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
    if (m_options.autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

bool PymPasswordInputField::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has already moved the focus when it sends these events, so refresh() sees the new state.
    // The edit fills the layout, so its resize is the moment to move the eye. The event still goes
    // on to the edit.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
                              event->type() == QEvent::Resize))
        refresh();
    return QWidget::eventFilter(watched, event);
}

} // namespace pym_ui
