#pragma once

#include "pym_ui/palette.h"

#include <QColor>

class QDialog;
class QWidget;

namespace pym_ui {

// Gives `target` the kit's keyboard ring (paintFocusRing, along its edge, in `colour`) drawn
// over whatever it shows while it has the keyboard: for a control that cannot draw the ring
// itself (a scroller's viewport covers its own painting, a tool button drawn by its style).
// The ring is a child of the target and goes with it.
void addFocusRing(QWidget* target, const QColor& colour = palette::kPrimary);

// When `dialog` (a window of its own over its parent's window: a sheet, a popup) closes, the
// parent's window is made active again, so the control that had the keyboard there has it
// back. A window manager would do this; without one (a bare X server) the keyboard would go
// to no window at all.
void returnKeyboardOnClose(QDialog* dialog);

} // namespace pym_ui
