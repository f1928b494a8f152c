/*
 * Draws the kit's buttons and turns their presses into signals. In a KitButton, a mouse click,
 * Space or Enter ends in QAbstractButton's clicked, and the handler connected in its constructor
 * decides whether tapped follows. Each subclass keeps its last scale in m_scale, which sizeHint()
 * and some of the painting read; applyScale() sets it at construction and again on each show.
 * PymFlatButton stands apart: it has no scale and no tap guard, and leaves its look to the style
 * except for the focus ring.
 */
#include "pym_ui/pym_buttons.h"

#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace pym_ui {

namespace {

constexpr double kRadius = 8; // not scaled

} // namespace

bool isActivationKey(const QKeyEvent& event)
{
    return !event.isAutoRepeat() && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

// The ring sits 3 inside each edge: a rect of 100 by 50 gets a ring of 94 by 44 with a corner
// radius of 6. Its pen and brush stay set on the painter, so callers draw it last.
void paintFocusRing(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    QPen pen(colour, 1.5, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(3, 3, -3, -3), kRadius - 2, kRadius - 2);
}

// applyScale() is not called here: while this constructor runs, a virtual call would not reach the
// subclass's override, so each subclass calls it in its own constructor.
KitButton::KitButton(const QString& label, bool guarded, QWidget* parent)
    : QAbstractButton(parent)
    , m_guard(this)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this, guarded] {
        // The order of the tests matters: pass() is asked only for an enabled, guarded button, so
        // an unguarded one never consults the guard.
        if (isEnabled() && (!guarded || m_guard.pass()))
            emit tapped();
    });
}

void KitButton::keyPressEvent(QKeyEvent* event)
{
    // click() takes the same way as the mouse, through clicked and the handler above, and does
    // nothing on a disabled button.
    if (isActivationKey(*event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KitButton::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QAbstractButton::showEvent(event);
}

PymPrimaryButton::PymPrimaryButton(const QString& label, const PrimaryButtonOptions& options, QWidget* parent)
    : KitButton(label, true, parent)
    , m_options(options)
{
    setEnabled(!options.isDisabled);
    // Three cases: kFill lets the layout stretch the button, a finite width is fixed in
    // applyScale(), and with no width the Fixed policy holds the button to sizeHint(), the label's
    // width plus padding.
    if (options.buttonWidth && std::isinf(*options.buttonWidth))
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyScale(scaleOf(this));
}

void PymPrimaryButton::setIsDisabled(bool disabled)
{
    m_options.isDisabled = disabled;
    setEnabled(!disabled);
    update();
}

void PymPrimaryButton::applyScale(double s)
{
    m_scale = s;
    setFont(kitFont(font(), m_options.buttonTextSize, 500, s));
    setFixedHeight(scaled(50, s));
    // kFill is infinity, which has no whole-pixel value, so it must be kept from scaled() here and
    // in sizeHint().
    if (m_options.buttonWidth && !std::isinf(*m_options.buttonWidth))
        setFixedWidth(scaled(*m_options.buttonWidth, s));
    updateGeometry();
}

QSize PymPrimaryButton::sizeHint() const
{
    const int padding = 2 * scaled(15, m_scale);
    int width = fontMetrics().horizontalAdvance(text()) + padding;
    if (m_options.buttonWidth && !std::isinf(*m_options.buttonWidth))
        width = scaled(*m_options.buttonWidth, m_scale);
    return {width, scaled(50, m_scale)};
}

// Room for the padding and an ellipsis only. This counts for a kFill button, whose Expanding
// policy may shrink; under the Fixed policy a layout keeps to sizeHint().
QSize PymPrimaryButton::minimumSizeHint() const
{
    return {2 * scaled(15, m_scale) + fontMetrics().horizontalAdvance(QStringLiteral("…")), scaled(50, m_scale)};
}

void PymPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QColor background = enabled ? m_options.activeButtonColor : palette::kDisabledButton;
    const QColor foreground = enabled ? m_options.activeButtonTextColor : palette::kDisabledButtonText;
    QRectF box = QRectF(rect());
    if (m_options.borderColor) {
        const double w = m_options.borderWidth;
        // A pen is centred on its path, so half its width falls outside: with a border of 2 the
        // box moves in by 1 on each side and the whole stroke stays within the widget.
        box = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        painter.setPen(QPen(*m_options.borderColor, w));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(background);
    painter.drawRoundedRect(box, kRadius, kRadius);

    const int padding = scaled(15, m_scale);
    const QRect textBox = rect().adjusted(padding, 0, -padding, 0);
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(textBox, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), foreground);
}

void PymPrimaryButton::showEvent(QShowEvent* event)
{
    KitButton::showEvent(event);
    if (m_options.autofocus && !m_focusedOnce) {
        m_focusedOnce = true; // only when it is first shown
        setFocus(Qt::OtherFocusReason);
    }
}

PymOutlineButton::PymOutlineButton(const QString& label, QWidget* parent)
    : KitButton(label, true, parent)
{
    applyScale(scaleOf(this));
}

void PymOutlineButton::applyScale(double s)
{
    m_scale = s;
    setFont(kitFont(font(), 14, 600, s));
    setFixedSize(scaled(140, s), scaled(45, s));
}

QSize PymOutlineButton::sizeHint() const
{
    return {scaled(140, m_scale), scaled(45, m_scale)};
}

void PymOutlineButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::kPrimary, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.setFont(font());
    painter.drawText(rect().adjusted(8, 2, -8, -2), Qt::AlignCenter | Qt::TextWordWrap, text());
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), palette::kPrimary);
}

PymIconTextButton::PymIconTextButton(const QByteArray& iconMarkup, const QString& label, QWidget* parent)
    : KitButton(label, false, parent)
    , m_icon(new PymSvgImage(iconMarkup, palette::kPrimary, 24, 24, this))
{
    setAttribute(Qt::WA_Hover);
    // Lets a press on the icon reach the button instead of stopping at the child widget.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyScale(scaleOf(this));
}

void PymIconTextButton::applyScale(double s)
{
    m_scale = s;
    setFont(kitFont(font(), 15, 600, s));
    m_icon->applyScale(s);
    updateGeometry();
}

QSize PymIconTextButton::sizeHint() const
{
    const int gap = scaled(8, m_scale);
    // One gap before the icon, one between icon and label, one after: with an icon of 24, a gap of
    // 8 and a label of 100 the width is 148, and paintEvent() starts the label at 40.
    return {m_icon->width() + gap + fontMetrics().horizontalAdvance(text()) + 2 * gap,
            std::max(m_icon->height(), fontMetrics().height() + 6) + gap};
}

void PymIconTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.fillRect(rect(), palette::kPressed);
    else if (m_hovered)
        painter.fillRect(rect(), palette::kHovered);
    const int gap = scaled(8, m_scale);
    m_icon->move(gap, (height() - m_icon->height()) / 2);
    const int x = m_icon->x() + m_icon->width() + gap;
    const QFontMetrics metrics = fontMetrics();
    const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2 - 1;
    painter.setFont(font());
    painter.setPen(palette::kPrimary);
    painter.drawText(x, baseline, text());
    // the underline runs 3 units below the letters
    painter.fillRect(QRectF(x, baseline + metrics.descent() + 1, metrics.horizontalAdvance(text()), 2),
                     palette::kPrimary);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), palette::kPrimary);
}

void PymIconTextButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PymIconTextButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

PymFlatButton::PymFlatButton(const QString& label, QColor ring, QWidget* parent)
    : QPushButton(label, parent), m_ring(std::move(ring))
{
    setFlat(true);
    // In a dialog a push button is auto-default unless told otherwise, and Enter pressed in
    // another field could then click it. Enter on the focused button is handled in
    // keyPressEvent().
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    if (!label.isEmpty())
        setAccessibleName(label);
}

void PymFlatButton::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(*event)) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void PymFlatButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // the style draws the button as if it had no focus (its frame, a style sheet's `:focus`);
    // the kit's ring alone shows the keyboard
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButton, option);
    if (!hasFocus())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // paintFocusRing() draws 3 inside the rect it is given, so an outset of 0 puts the ring 3
    // inside the edge and an outset of 2 puts it 1 inside.
    const double o = m_ringOutset;
    paintFocusRing(painter, QRectF(rect()).adjusted(-o, -o, o, o), m_ring);
}

} // namespace pym_ui
