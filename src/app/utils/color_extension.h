#pragma once

#include <QColor>

#include <string_view>

namespace app {

// The colour a configuration text names: the text read as an integer ("0x" and eight
// hexadecimal digits as the configuration writes them), alpha in the top byte. A text that
// is not an integer raises common::FormatException.
[[nodiscard]] QColor colorFromText(std::string_view text);

} // namespace app
