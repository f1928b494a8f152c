/*
 * Encodes its text once at construction and draws the stored modules on each paint, staying blank
 * when encoding failed.
 */
#include "qr_generator/qr_code_widget.h"

#include <QPainter>

namespace qr_generator {

QRCodeWidget::QRCodeWidget(const std::string& text, int edge, QWidget* parent)
    : QWidget(parent)
    , m_matrix(encode(text))
    , m_edge(edge)
{
    setFixedSize(edge, edge);
    setAccessibleName(QStringLiteral("QR code"));
}

void QRCodeWidget::paintEvent(QPaintEvent*)
{
    if (!m_matrix)
        return;
    const qreal ratio = devicePixelRatioF();
    // At ratio 1.5, an edge of 200 is rendered 300 pixels wide.
    QImage image = qr_generator::render(*m_matrix, qRound(m_edge * ratio), qRound(kBorder * ratio));
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image);
}

} // namespace qr_generator
