/*
 * Paints a turning arc driven by an endless animation. The animation's current value, an angle
 * from 0 to 360 degrees, is the only moving state: each change asks for a repaint, and
 * paintEvent() reads the angle back. Showing the widget starts the animation from 0 and hiding it
 * stops it, so a hidden indicator causes no repaints.
 */
#include "pym_ui/pym_circular_progress.h"

#include <QPainter>
#include <QVariantAnimation>

namespace pym_ui {

PymCircularProgress::PymCircularProgress(const QColor& colour, double diameter, double stroke, bool strokeScaled,
                                         std::optional<QColor> track, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_track(track)
    , m_diameter(diameter)
    , m_stroke(stroke)
    , m_strokeScaled(strokeScaled)
    , m_turn(new QVariantAnimation(this))
{
    setAccessibleName(QStringLiteral("Loading"));
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1200);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    applyScale(scaleOf(this));
}

void PymCircularProgress::applyScale(double s)
{
    m_scale = s;
    setFixedSize(scaled(m_diameter, s), scaled(m_diameter, s));
}

void PymCircularProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = m_strokeScaled ? m_stroke * m_scale : m_stroke;
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (m_track) {
        painter.setPen(QPen(*m_track, stroke));
        painter.drawEllipse(box);
    }
    painter.setPen(QPen(m_colour, stroke, Qt::SolidLine, Qt::FlatCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so the
    // minus sign makes the turn clockwise. After 300 of the 1200 ms the value is 90 and the start
    // is -1440, six o'clock.
    const int start = static_cast<int>(-m_turn->currentValue().toDouble() * 16);
    painter.drawArc(box, start, 100 * 16);
}

void PymCircularProgress::showEvent(QShowEvent* event)
{
    applyScale(scaleOf(this));
    QWidget::showEvent(event);
    m_turn->start(); // turns only while shown
}

void PymCircularProgress::hideEvent(QHideEvent* event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

} // namespace pym_ui
