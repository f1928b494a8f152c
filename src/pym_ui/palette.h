#pragma once

#include <QColor>

namespace pym_ui::palette {

// The kit's fixed colours; screens use these literals too.
inline const QColor kPrimary{0x14, 0x4B, 0x3C};            // buttons, header, focused borders
inline const QColor kWhite{Qt::white};
inline const QColor kDisabledButton{0xC4, 0xD2, 0xCE};     // also the PIN cell borders
inline const QColor kDisabledButtonText{0x85, 0x98, 0x86};
inline const QColor kFieldText{0x34, 0x38, 0x40};          // also menu row titles
inline const QColor kMenuSubtitle{0x77, 0x7B, 0x83};
inline const QColor kMenuDivider{0xAD, 0xB7, 0xCA};
inline const QColor kFieldBorder{0xE7, 0xEA, 0xF0};
inline const QColor kPinPanel{0xEF, 0xF2, 0xF1};
// Read as ARGB like the rest: alpha 0x14 over the colours 4B3C26 and 4B3C11.
inline const QColor kPressed = QColor::fromRgba(0x144B3C26);
inline const QColor kHovered = QColor::fromRgba(0x144B3C11);

} // namespace pym_ui::palette
