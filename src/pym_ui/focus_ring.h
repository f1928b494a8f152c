#pragma once

#include "pym_ui/palette.h"

#include <QColor>

class QWidget;

namespace pym_ui {

// Gives `target` the kit's keyboard ring (paintFocusRing, along its edge, in `colour`) drawn
// over whatever it shows while it has the keyboard: for a control that cannot draw the ring
// itself (a scroller's viewport covers its own painting, a tool button drawn by its style).
// The ring is a child of the target and goes with it.
void addFocusRing(QWidget* target, const QColor& colour = palette::kPrimary);

} // namespace pym_ui
