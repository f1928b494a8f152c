#pragma once

class QWidget;

namespace size_scale {

// The scale factors every screen applies to its design sizes. The size scale factor
// follows the height of the window a control is in, so a control asks for it each time
// it lays itself out; nothing is cached.
class SizeScaleService
{
public:
    // For a window `windowHeight` logical pixels high: h = height / 1000, then h + 0.25
    // when h >= 0.7, else h + 0.3. The factor drops at 700 (699 -> 0.999, 700 -> 0.95).
    [[nodiscard]] static double sizeScaleFactorForHeight(double windowHeight);
    // The factor for the top-level window that holds `widget`.
    [[nodiscard]] static double getSizeScaleFactor(const QWidget* widget);

    // The desktop's text scale factor. Qt on Linux has no separate text-scale setting
    // (font DPI is part of the device pixel ratio), so it is 1 unless overridden.
    [[nodiscard]] static double getTextScaleFactor();
    static void setTextScaleFactor(double factor);

    // The height of the pages' footers: 74 x size scale x (text scale / 1.3 when the text
    // scale is above 1.5, else 1).
    [[nodiscard]] static double footerScaleFactor(double sizeScale, double textScale);
    [[nodiscard]] static double getFooterScaleFactor(const QWidget* widget);
};

} // namespace size_scale
