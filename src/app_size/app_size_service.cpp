/*
 * Computes a fixed window size from the screen's height and applies it. configureWindow asks
 * getWindowSize, which feeds the screen's measures to the pure formula in windowSize; an empty
 * size passes back through both as the sign that nothing can be computed.
 */
#include "app_size/app_size_service.h"

#include <QScreen>
#include <QString>
#include <QWidget>

#include <cmath>

namespace app_size {

QSize AppSizeService::windowSize(double frameHeightDevicePixels, double devicePixelRatio)
{
    if (frameHeightDevicePixels <= 0 || devicePixelRatio <= 0)
        return {};
    // 864 at 1.0 gives h = 708.48, so 408 x 709. The width comes from the unrounded height.
    const double h = std::min(frameHeightDevicePixels * kScreenShare / devicePixelRatio, kMaxHeight);
    return {static_cast<int>(std::ceil(h / kAspect)), static_cast<int>(std::ceil(h))};
}

QSize AppSizeService::getWindowSize(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return {};
    // Qt measures the screen in logical pixels already; the formula wants the frame
    // in device pixels and divides by the ratio itself.
    const double ratio = screen->devicePixelRatio();
    return windowSize(screen->geometry().height() * ratio, ratio);
}

void AppSizeService::configureWindow(QWidget& window, const QString& title)
{
    const QSize size = getWindowSize(window);
    if (!size.isEmpty()) {
        window.setFixedSize(size);
        if (const QScreen* screen = window.screen()) {
            // Size comes from the full screen, but centring uses the area left free by the
            // taskbar.
            QRect frame(QPoint(), size);
            frame.moveCenter(screen->availableGeometry().center());
            window.move(frame.topLeft());
        }
    }
    // Changing a window flag can hide a visible window, so this must come before show.
    window.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window.setWindowTitle(title);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace app_size
