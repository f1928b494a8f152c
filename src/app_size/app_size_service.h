#pragma once

#include <QSize>

class QString;
class QWidget;

namespace app_size {

// The application window's one size: a fraction of the height of the screen it is on,
// capped at 750 logical pixels, with a fixed aspect ratio.
class AppSizeService
{
public:
    static constexpr double kScreenShare = 0.82;
    static constexpr double kMaxHeight = 750.0;
    static constexpr double kAspect = 1.74; // height / width

    // The window size for a screen whose full frame (taskbar included) is
    // `frameHeightDevicePixels` device pixels high, shown at `devicePixelRatio`:
    // h = frame x 0.82 / ratio, at most 750; width ceil(h / 1.74), height ceil(h).
    // 1080 at 1.0 -> 432 x 750; 1080 at 1.5 -> 340 x 591; 768 at 1.0 -> 362 x 630.
    [[nodiscard]] static QSize windowSize(double frameHeightDevicePixels, double devicePixelRatio);

    // The size for the screen that holds `window`; an empty size when there is no screen.
    [[nodiscard]] static QSize getWindowSize(const QWidget& window);

    // Prepares the window once: the computed size as its fixed size (minimum = maximum),
    // centred on its screen, no maximise button, then titled, shown and focused. With
    // no screen the window keeps the size it has.
    static void configureWindow(QWidget& window, const QString& title);
};

} // namespace app_size
