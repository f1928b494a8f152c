/*
 * Shows plain text in a label at a scaled pixel size and shortens it with "…" when the style asks
 * for that. The full text stays in m_text while the underlying QLabel holds what fits, so text()
 * and QLabel::text() can differ. A new text, scale or width leads to updateShownText(), which
 * computes the cut again from the full text. The subclasses fix a style, and the link also turns a
 * click or key into tapped.
 */
#include "pym_ui/pym_text.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace pym_ui {

QFont kitFont(const QFont& base, double size, int weight, double s)
{
    // The product is rounded, so 14 at a scale of 1.25 gives 17.5 and then 18 pixels; the lower
    // bound of 1 is there because Qt rejects a pixel size of zero or less.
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
    // its own colour also inside a button, whose children would otherwise draw in ButtonText
    setForegroundRole(QPalette::WindowText);
    setAlignment(style.alignment);
    // Ellipsis overrides softWrap and leaves wrapping off.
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
    // The size starts from the nominal one in the style, so repeated calls do not compound. The
    // font must be set before the text is measured for its cut.
    QFont font = kitFont(this->font(), m_style.size, m_style.weight, s);
    font.setUnderline(m_style.underline);
    setFont(font);
    updateShownText();
    updateGeometry();
}

namespace {

// `text` wrapped at word boundaries (anywhere inside a word too long for a line) into
// `width`, cut after `maxLines` lines: the last line kept ends in "…".
QString elidedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QString laidOut = text;
    // QTextLayout breaks lines at the separator and not at a newline. One character replaces one,
    // so positions in the layout also hold in the original text.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    int lastLength = 0;
    int lines = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A further line beyond the limit shows that text is left over. With maxLines 2 and three
        // lines needed, the third stops the loop while lastStart and lastLength still describe the
        // second.
        if (lines == maxLines) {
            more = true;
            break;
        }
        // The line's length is known only once its width is set.
        line.setLineWidth(width);
        lastStart = line.textStart();
        lastLength = line.textLength();
        ++lines;
    }
    layout.endLayout();
    if (!more)
        return text;
    // the last line kept, with "…" for what follows; cut further when both do not fit, with a
    // little room to spare so that the label does not wrap it again
    const QString last = text.mid(lastStart, lastLength).trimmed() + QChar(0x2026);
    return text.left(lastStart) + QFontMetrics(font).elidedText(last, Qt::ElideRight, width - 1);
}

} // namespace

void PymText::updateShownText()
{
    if (!elidesByWidth()) {
        QLabel::setText(m_text);
        return;
    }
    const int available = contentsRect().width();
    // Without a width there is nothing to measure against; resizeEvent() makes the cut once there
    // is one.
    if (available <= 0)
        QLabel::setText(m_text);
    else if (m_style.ellipsis)
        QLabel::setText(fontMetrics().elidedText(m_text, Qt::ElideRight, available));
    else
        QLabel::setText(elidedLines(m_text, font(), available, m_style.maxLines));
}

QSize PymText::sizeHint() const
{
    if (!m_style.ellipsis)
        return QLabel::sizeHint();
    // The hint measures the full text; measuring the cut one would keep the label narrow after
    // space returned.
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_text) + m.left() + m.right() + 1,
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize PymText::minimumSizeHint() const
{
    if (!m_style.ellipsis)
        return QLabel::minimumSizeHint();
    // A layout may squeeze the label down to the ellipsis alone.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), sizeHint().height()};
}

void PymText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (elidesByWidth()) {
        const QString shown = QLabel::text();
        updateShownText();
        if (QLabel::text() != shown)
            updateGeometry(); // a wrapped text may now need fewer lines
    }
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

void PymPrimaryTextLink::paintEvent(QPaintEvent* event)
{
    PymText::paintEvent(event);
    if (!hasFocus())
        return;
    const QRect inside = contentsRect();
    // Measures the text as shown, not the widget, so the frame hugs the words. It is then held one
    // pixel inside the widget, which keeps the 1.5 pixel pen from being clipped.
    const QRect text = fontMetrics().boundingRect(inside, static_cast<int>(alignment()) | Qt::TextWordWrap, QLabel::text());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(foregroundRole()), 1.5));
    painter.drawRoundedRect(QRectF(text.adjusted(-4, -1, 4, 1)).intersected(QRectF(rect()).adjusted(1, 1, -1, -1)), 4, 4);
}

} // namespace pym_ui
