#include "jov/ui/plain_text_view.h"

#include <QEvent>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace jov {

namespace {

constexpr qreal kUnbounded = 1e6;

} // namespace

PlainTextView::PlainTextView(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_alignment(alignment)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    reset();
}

void PlainTextView::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    reset();
    updateGeometry();
    update();
}

void PlainTextView::setWordWrap(bool wrap)
{
    if (wrap == m_wrap)
        return;
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    reset();
    updateGeometry();
}

void PlainTextView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void PlainTextView::reset()
{
    // Plain text: QTextLayout draws the characters it is given and interprets nothing.
    m_layout.clearLayout();
    m_layout.setText(m_text);
    m_layout.setFont(font());
    // One line is aligned by hand at paint time, as it is laid out without a width.
    QTextOption option(m_wrap ? m_alignment : Qt::AlignLeft);
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_layout.setTextOption(option);
    m_laidOutWidth = -1;
    m_naturalWidth = -1;
}

int PlainTextView::layoutLines(qreal width) const
{
    if (width == m_laidOutWidth)
        return m_laidOutHeight;
    // Line breaking again at another width reuses the shaped glyphs the layout keeps.
    m_layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(m_wrap ? width : kUnbounded);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout.endLayout();
    m_laidOutWidth = width;
    m_laidOutHeight = static_cast<int>(std::ceil(std::max(y, qreal(fontMetrics().height()))));
    if (!m_wrap || width >= kUnbounded) {
        m_naturalWidth = static_cast<int>(std::ceil(widest));
        m_naturalHeight = m_laidOutHeight;
    }
    return m_laidOutHeight;
}

int PlainTextView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return layoutLines(std::max(1, width - margins.left() - margins.right())) + margins.top() + margins.bottom();
}

QSize PlainTextView::sizeHint() const
{
    if (m_naturalWidth < 0)
        layoutLines(kUnbounded);
    // At its natural width every paragraph takes one line: the unbounded layout's height.
    const QMargins margins = contentsMargins();
    return {m_naturalWidth + margins.left() + margins.right(),
            (m_wrap ? m_naturalHeight : fontMetrics().height()) + margins.top() + margins.bottom()};
}

QSize PlainTextView::minimumSizeHint() const
{
    // Wrapped text takes any width; one line is cut at the edge.
    const QMargins margins = contentsMargins();
    return {fontMetrics().height() + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void PlainTextView::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect();
    const qreal width = m_wrap ? qreal(std::max(1, area.width())) : kUnbounded;
    const int height = layoutLines(width);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setClipRect(area);
    qreal x = area.left();
    if (!m_wrap) {
        // One line: aligned by hand, as the layout knows no width to align in.
        if (m_alignment & Qt::AlignHCenter)
            x += (area.width() - m_naturalWidth) / 2.0;
        else if (m_alignment & Qt::AlignRight)
            x += area.width() - m_naturalWidth;
    }
    const qreal y = area.top() + std::max(0, (area.height() - height) / 2);
    m_layout.draw(&painter, QPointF(x, y));
}

} // namespace jov
