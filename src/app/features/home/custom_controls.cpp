#include "app/features/home/custom_controls.h"

#include "pym_ui/pym_circular_progress.h"

#include <QVBoxLayout>

namespace home {

namespace {

pym_ui::PrimaryButtonOptions buttonOptions(const QColor& colour)
{
    pym_ui::PrimaryButtonOptions options;
    options.activeButtonColor = colour;
    options.autofocus = true;
    options.buttonWidth = pym_ui::kFill;
    return options;
}

pym_ui::TextStyle textStyle(double size, Qt::Alignment alignment)
{
    pym_ui::TextStyle style;
    style.size = size;
    style.alignment = alignment;
    return style;
}

} // namespace

CustomButton::CustomButton(const QString& label, const QColor& colour, std::function<void()> onPressed, QWidget* parent)
    : pym_ui::PymPrimaryButton(label, buttonOptions(colour), parent)
{
    connect(this, &KitButton::tapped, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

CustomText::CustomText(const QString& text, double size, Qt::Alignment alignment, QWidget* parent)
    : pym_ui::PymText(text, textStyle(size, alignment), parent)
{
}

CustomProgressBar::CustomProgressBar(const QColor& colour, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new pym_ui::PymCircularProgress(colour, 40, 4, false, std::nullopt, this), 0, Qt::AlignCenter);
    layout->addStretch(1);
}

} // namespace home
