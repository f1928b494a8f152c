#pragma once

#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_text.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace home {

// The feature's filled button: curved corners in the given colour, a bold label, focused
// first; a press runs the callback.
class CustomButton : public pym_ui::PymPrimaryButton
{
public:
    CustomButton(const QString& label, const QColor& colour, std::function<void()> onPressed, QWidget* parent = nullptr);
};

// A text in black at the given size and alignment. Colour and weight are not taken: every
// text of the feature is drawn alike.
class CustomText : public pym_ui::PymText
{
public:
    CustomText(const QString& text, double size, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
               QWidget* parent = nullptr);
};

// The background colour with a turning progress indicator in the centre.
class CustomProgressBar : public QWidget
{
public:
    explicit CustomProgressBar(const QColor& colour = pym_ui::palette::kPrimary, QWidget* parent = nullptr);
};

} // namespace home
