#pragma once

#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_text.h"

#include <QColor>
#include <QDialog>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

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

// The background colour with a turning progress indicator in the centre, which a screen reader
// calls `name`; below it `text`, where it says what the wait is for.
class CustomProgressBar : public QWidget
{
public:
    CustomProgressBar(const QColor& colour, const QString& name, QWidget* parent = nullptr,
                      const QString& text = QString());
};

} // namespace home

namespace home {

// A bottom sheet's window: frameless, modal, deleted when closed, laid over `host`, with
// an empty column for its content.
[[nodiscard]] QDialog* newSheet(QWidget* host);

// An address opener for a sheet's link: it closes the sheet first, so that the popup offering
// the address when no browser opens (an alert of the window under the sheet) is seen and
// answered rather than hidden under the sheet until the sheet goes.
[[nodiscard]] std::function<bool(const QUrl&)> closingSheetFirst(QDialog* sheet,
                                                                 std::function<bool(const QUrl&)> open);

// An alert in the window's middle: a title, a message and a row of text buttons; each
// button closes the alert, then runs its action. The alert is modal to its window. Enter
// presses the button with the keyboard, at first the last one; Escape closes it, no action.
class AlertDialog : public QDialog
{
public:
    struct Button
    {
        QString label;
        std::function<void()> action;
    };

    AlertDialog(const QString& title, const QString& message, std::vector<Button> buttons, QWidget* parent);

    // Shows it centred over the parent's window; deleted when closed.
    void present();
};

} // namespace home
