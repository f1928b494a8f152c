#include "pym_ui/pym_text.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>

namespace pym_ui {

QFont kitFont(const QFont& base, double size, int weight, double s)
{
    QFont font(base);
    // logical pixels: the toolkit's sizes are pixels, independent of the screen's DPI
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * s))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

PymText::PymText(const QString& text, const TextStyle& style, QWidget* parent)
    : QLabel(parent)
    , m_text(text)
    , m_style(style)
{
    setTextFormat(Qt::PlainText);
    setAlignment(style.alignment);
    setWordWrap(style.softWrap && !style.ellipsis);
    setColour(style.colour);
    setAccessibleName(text);
    applyScale(scaleOf(this));
}

void PymText::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateShownText();
    updateGeometry();
}

void PymText::setColour(const QColor& colour)
{
    m_style.colour = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

void PymText::applyScale(double s)
{
    m_scale = s;
    QFont font = kitFont(this->font(), m_style.size, m_style.weight, s);
    font.setUnderline(m_style.underline);
    setFont(font);
    updateShownText();
    updateGeometry();
}

void PymText::updateShownText()
{
    if (!m_style.ellipsis) {
        QLabel::setText(m_text);
        return;
    }
    const int available = contentsRect().width();
    QLabel::setText(available > 0 ? fontMetrics().elidedText(m_text, Qt::ElideRight, available) : m_text);
}

QSize PymText::sizeHint() const
{
    if (!m_style.ellipsis)
        return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_text) + m.left() + m.right() + 1,
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize PymText::minimumSizeHint() const
{
    if (!m_style.ellipsis)
        return QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), sizeHint().height()};
}

void PymText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_style.ellipsis)
        updateShownText();
}

void PymText::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QLabel::showEvent(event);
}

PymSecondaryText::PymSecondaryText(const QString& text, const QColor& colour, double size, Qt::Alignment alignment,
                                   QWidget* parent)
    : PymText(text, TextStyle{colour, size, 400, alignment, true, false, false}, parent)
{
}

PymHeaderText::PymHeaderText(const QString& text, const QColor& colour, double size, Qt::Alignment alignment,
                             QWidget* parent)
    : PymText(text, TextStyle{colour, size, 600, alignment, true, true, false}, parent)
{
}

PymPrimaryTextLink::PymPrimaryTextLink(const QString& text, const QColor& colour, double size,
                                       Qt::Alignment alignment, QWidget* parent)
    : PymText(text, TextStyle{colour, size, 500, alignment, true, false, false}, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PymPrimaryTextLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void PymPrimaryTextLink::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                                   event->key() == Qt::Key_Space)) {
        emit tapped();
        return;
    }
    PymText::keyPressEvent(event);
}

} // namespace pym_ui
