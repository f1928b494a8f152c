#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarsel_data {

// A colour text of the bank's page configuration as a 32-bit ARGB value. Absent is
// transparent. A "#" and three hexadecimal digits (blanks around allowed) is the opaque
// colour of each digit doubled ("#fff" is 0xFFFFFFFF). Otherwise every "#" reads as "0xFF",
// and the text must then be an integer literal (decimal, or "0x" and up to 16 hexadecimal
// digits, with an optional sign and blanks around) whose low 32 bits are the value; any
// other text is opaque black.
[[nodiscard]] std::uint32_t colourFromText(const std::optional<std::string>& text);

} // namespace tarsel_data
