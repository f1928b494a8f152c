/*
 * Derives interface scale factors from a window's height and one text factor shared by the whole
 * process.
 */
#include "size_scale/size_scale_service.h"

#include <QWidget>

namespace size_scale {

namespace {

double g_textScaleFactor = 1.0;

} // namespace

double SizeScaleService::sizeScaleFactorForHeight(double windowHeight)
{
    const double h = windowHeight / 1000.0;
    return h >= 0.7 ? h + 0.25 : h + 0.3;
}

double SizeScaleService::getSizeScaleFactor(const QWidget* widget)
{
    // Without a widget the height is 0, which gives a factor of 0.3.
    return sizeScaleFactorForHeight(widget ? widget->window()->height() : 0);
}

double SizeScaleService::getTextScaleFactor()
{
    return g_textScaleFactor;
}

void SizeScaleService::setTextScaleFactor(double factor)
{
    g_textScaleFactor = factor;
}

double SizeScaleService::footerScaleFactor(double sizeScale, double textScale)
{
    // For size scale 1 and text scale 2.6 this gives 74 x 2 = 148; at exactly 1.5 the text scale
    // has no effect.
    return 74.0 * sizeScale * (textScale > 1.5 ? textScale / 1.3 : 1.0);
}

double SizeScaleService::getFooterScaleFactor(const QWidget* widget)
{
    return footerScaleFactor(getSizeScaleFactor(widget), getTextScaleFactor());
}

} // namespace size_scale
