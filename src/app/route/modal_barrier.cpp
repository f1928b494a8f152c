/*
 * Lays out a modal entry's content over a filled background; the layout makes the content a child
 * of the barrier, so deleting the barrier deletes both.
 */
#include "app/route/modal_barrier.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace app::internal {

ModalBarrier::ModalBarrier(QWidget* content, Placement placement, QColor colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (placement == Placement::centred) {
        layout->addStretch();
        layout->addWidget(content, 0, Qt::AlignHCenter);
        layout->addStretch();
    } else {
        // A stretch above only pushes the content down to the bottom edge.
        layout->addStretch();
        layout->addWidget(content);
    }
    // Mouse events left unaccepted here stop instead of passing to the parent widget.
    setAttribute(Qt::WA_NoMousePropagation);
}

void ModalBarrier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
}

void ModalBarrier::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // a tap outside the content neither closes it nor reaches the page below
}

} // namespace app::internal
