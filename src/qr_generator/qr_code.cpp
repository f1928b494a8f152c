#include "qr_generator/qr_code.h"

#include <algorithm>
#include <memory>

#include <QPainter>
#include <qrencode.h>

namespace qr_generator {

std::optional<QrMatrix> encode(std::string_view text)
{
    // encodeData takes the bytes as they are: a text with a zero byte or any encoding
    // is encoded whole, never cut at the first zero.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_L),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.modules.resize(static_cast<size_t>(code->width) * code->width);
    for (size_t i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = code->data[i] & 1;
    return matrix;
}

QImage render(const QrMatrix& matrix, int edge, int border)
{
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (matrix.size == 0)
        return image;
    // Whole pixels per module keep every module the same size (a reader relies on it);
    // what is left over widens the border evenly.
    const int module = std::max(1, (edge - 2 * border) / matrix.size);
    const int offset = (edge - module * matrix.size) / 2;
    QPainter painter(&image);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (matrix.dark(x, y))
                painter.fillRect(offset + x * module, offset + y * module, module, module, Qt::black);
        }
    }
    return image;
}

} // namespace qr_generator
