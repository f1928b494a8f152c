/*
 * Parses through ColorConfig and builds with fromRgba, since QColor's QRgb constructor would
 * ignore the alpha.
 */
#include "app/utils/color_extension.h"

#include "app/core/config/color_config.h"

namespace app {

QColor colorFromText(std::string_view text)
{
    return QColor::fromRgba(ColorConfig::argbFromText(text));
}

} // namespace app
