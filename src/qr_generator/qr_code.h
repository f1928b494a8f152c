#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <QImage>

namespace qr_generator {

// The modules of a QR code: size x size, true for a dark module.
struct QrMatrix
{
    int size = 0;
    std::vector<bool> modules;

    bool dark(int x, int y) const { return modules[static_cast<size_t>(y) * size + x]; }
};

// Encodes the bytes of the text with the smallest version that holds them and error
// correction level L. Absent when the text is too long for any version.
std::optional<QrMatrix> encode(std::string_view text);

// Draws the code in a square of edge x edge pixels: black square modules on a
// transparent ground, inside a quiet border of `border` pixels.
QImage render(const QrMatrix& matrix, int edge, int border);

} // namespace qr_generator
