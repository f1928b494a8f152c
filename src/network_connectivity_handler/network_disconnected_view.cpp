/*
 * Lays out the no-connection view as one centred column: an icon painted at run time, the message
 * and, once setAction is called, a button. setAction relies on the closing stretch being the
 * column's last item.
 */
#include "network_connectivity_handler/network_disconnected_view.h"

#include "pym_ui/pym_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace network_connectivity_handler {
namespace {

// Coordinates are in logical pixels while the pixmap holds `size` times `scale` device pixels: 100
// at a scale of 2 gives 200 by 200, which stays sharp on a dense screen.
QPixmap wifiOffIcon(const QColor& colour, int size, qreal scale)
{
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, size / 12.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPointF centre(size / 2.0, size * 0.78);
    for (const qreal radius : {size * 0.42, size * 0.29, size * 0.16}) {
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so each
        // arc runs from 45 to 135 degrees, the upper quarter. At size 100 the radii are 42, 29 and
        // 16 around (50, 78).
        painter.drawArc(box, 45 * 16, 90 * 16);
    }
    painter.setBrush(colour);
    painter.drawEllipse(centre, size / 24.0, size / 24.0);
    painter.drawLine(QPointF(size * 0.15, size * 0.12), QPointF(size * 0.85, size * 0.88));
    return pixmap;
}

} // namespace

NetworkDisconnectedView::NetworkDisconnectedView(const QString& message, const QColor& primary, QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_primary(primary)
{
    QVBoxLayout* layout = m_layout;
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addStretch();

    auto* icon = new QLabel(this);
    icon->setPixmap(wifiOffIcon(primary, 100, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(tr("No connection"));
    layout->addWidget(icon);
    layout->addSpacing(50);

    auto* text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QFont font = text->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Normal);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, primary);
    text->setPalette(palette);
    layout->addWidget(text);
    layout->addStretch();
}

void NetworkDisconnectedView::setAction(const QString& label, std::function<void()> action)
{
    pym_ui::PrimaryButtonOptions options;
    options.activeButtonColor = m_primary;
    options.buttonWidth = pym_ui::kFill;
    auto* button = new pym_ui::PymPrimaryButton(label, options, this);
    // The connection owns the action, so it lives as long as the button; an empty one makes a
    // press do nothing.
    connect(button, &pym_ui::PymPrimaryButton::tapped, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // under the message, before the stretch that keeps the group centred, as wide as a
    // page's buttons; the view's keyboard goes to it
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(button);
    // The column holds five items with the stretch at index 4. The spacing goes in at 4, the count
    // becomes 6, and the row goes in at 5, which leaves the stretch last.
    m_layout->insertSpacing(m_layout->count() - 1, 30);
    m_layout->insertLayout(m_layout->count() - 1, row);
    setFocusProxy(button);
}

} // namespace network_connectivity_handler
