#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "qr_generator/qr_code.h"

namespace qr_generator {

// A QR code of a text, edge x edge logical pixels, drawn fresh at the screen's
// resolution on every paint.
class QRCodeWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBorder = 10;

    QRCodeWidget(const std::string& text, int edge, QWidget* parent = nullptr);

    bool encoded() const { return m_matrix.has_value(); }
    QSize sizeHint() const override { return {m_edge, m_edge}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QrMatrix> m_matrix;
    int m_edge;
};

} // namespace qr_generator
