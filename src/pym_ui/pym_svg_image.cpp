/*
 * Draws SVG markup into a widget sized from the picture, and adds a button that turns a click or
 * key on such a picture into a tapped signal. The markup is loaded first; sizeHint() then combines
 * the given dimensions, the scale and the picture's natural size, and applyScale() fixes the
 * widget to the result. Painting goes through render(), which draws off screen so that recolouring
 * touches the picture alone and not what lies behind the widget. The button reuses that painting
 * and adds a focus ring.
 */
#include "pym_ui/pym_svg_image.h"

#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QSvgRenderer>

namespace pym_ui {

PymSvgImage::PymSvgImage(const QByteArray& markup, std::optional<QColor> colour, std::optional<double> height,
                         std::optional<double> width, QWidget* parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(this))
    , m_colour(colour)
    , m_height(height)
    , m_width(width)
{
    // The markup has to be loaded before the scale is applied, because sizeHint() reads the
    // picture's natural size for a dimension that was not given.
    setMarkup(markup);
    applyScale(scaleOf(this));
}

PymSvgImage::~PymSvgImage() = default;

void PymSvgImage::setMarkup(const QByteArray& markup)
{
    m_renderer->load(markup);
    updateGeometry();
    update();
}

void PymSvgImage::setColour(std::optional<QColor> colour)
{
    m_colour = colour;
    update();
}

bool PymSvgImage::isValidPicture() const
{
    return m_renderer->isValid();
}

void PymSvgImage::applyScale(double s)
{
    m_scale = s;
    const QSize hint = sizeHint();
    setFixedSize(hint);
}

// With height 28, no width, a scale of 1.5 and a natural size of 24 x 12, h is 42 and w becomes 42
// * 24 / 12 = 84. With neither dimension given the natural size is used unscaled.
QSize PymSvgImage::sizeHint() const
{
    const QSizeF natural = m_renderer->isValid() ? QSizeF(m_renderer->defaultSize()) : QSizeF(0, 0);
    double w = m_width ? *m_width * m_scale : -1;
    double h = m_height ? *m_height * m_scale : -1;
    if (w < 0 && h < 0)
        return natural.toSize();
    if (w < 0)
        w = natural.height() > 0 ? h * natural.width() / natural.height() : h;
    if (h < 0)
        h = natural.width() > 0 ? w * natural.height() / natural.width() : w;
    return QSizeF(w, h).toSize();
}

QImage PymSvgImage::render(QSize box, qreal devicePixelRatio) const
{
    QImage image((QSizeF(box) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, so it is cleared even when there is no picture to draw.
    image.fill(Qt::transparent);
    if (!m_renderer->isValid() || box.isEmpty())
        return image;
    QSizeF picture = m_renderer->defaultSize();
    if (picture.isEmpty())
        picture = box;
    picture.scale(box, Qt::KeepAspectRatio);
    // A 20 x 10 picture in a 40 x 40 box has grown to 40 x 20 and starts at (0, 10).
    const QRectF target(QPointF((box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2), picture);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer->render(&painter, target);
    if (m_colour) {
        // SourceIn keeps the alpha already in the image and replaces the colour, so transparent
        // areas stay transparent and soft edges stay soft.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(box)), *m_colour);
    }
    return image;
}

void PymSvgImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), render(size(), devicePixelRatioF()));
}

void PymSvgImage::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
}

PymIconButton::PymIconButton(const QByteArray& markup, const QString& accessibleName, std::optional<QColor> colour,
                             std::optional<double> height, std::optional<double> width, QWidget* parent)
    : PymSvgImage(markup, colour, height, width, parent)
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PymIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_secondOfDouble) {
        m_secondOfDouble = false; // the first click of the pair already tapped
        return;
    }
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void PymIconButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click, release; the flag makes the last release emit
    // nothing.
    m_secondOfDouble = true; // a double tap runs the action once
    event->accept();
}

void PymIconButton::keyPressEvent(QKeyEvent* event)
{
    // Holding the key down taps once, since repeats go to the base class.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space)) {
        emit tapped();
        return;
    }
    PymSvgImage::keyPressEvent(event);
}

void PymIconButton::paintEvent(QPaintEvent* event)
{
    PymSvgImage::paintEvent(event);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        // the keyboard's ring, in the picture's own colour: the one sure to stand out from
        // what lies behind (a white icon on the primary colour of a bar)
        // (the kit's ring, along the very edge: the picture fills the rest)
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()).adjusted(-2.25, -2.25, 2.25, 2.25), colour().value_or(palette::kPrimary));
    }
}

} // namespace pym_ui
