/*
 * Supplies the small widgets and dialogs built on the kit: a button, a text, a progress display, a
 * full-size sheet and an alert. The widgets mostly preset kit options, while the sheet and the
 * alert are modal, frameless and delete themselves when closed. Where an action goes with closing,
 * the dialog closes first and the action runs after it, so whatever the action opens does not end
 * up under the old dialog.
 */
#include "app/features/home/custom_controls.h"

#include "pym_ui/focus_ring.h"
#include "pym_ui/pym_circular_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace home {

namespace {

// Sets just the colour, the autofocus and the full width; the other options keep the kit's
// defaults.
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
    // The callback is moved into the connection and lives as long as the button does; an empty one
    // makes the tap do nothing.
    connect(this, &KitButton::tapped, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

CustomText::CustomText(const QString& text, double size, Qt::Alignment alignment, QWidget* parent)
    : pym_ui::PymText(text, textStyle(size, alignment), parent)
{
}

CustomProgressBar::CustomProgressBar(const QColor& colour, const QString& name, QWidget* parent, const QString& text)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* progress = new pym_ui::PymCircularProgress(colour, 40, 4, false, std::nullopt, this);
    progress->setAccessibleName(name);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    // With an empty text there is neither label nor gap, and the two stretches centre the circle
    // alone.
    if (!text.isEmpty()) {
        layout->addSpacing(16);
        auto* words = new CustomText(text, 16, Qt::AlignCenter, this);
        words->setWordWrap(true);
        layout->addWidget(words);
    }
    layout->addStretch(1);
}

} // namespace home

namespace home {

// Returns the sheet with an empty layout and not yet shown: the caller fills and shows it. After
// closing it deletes itself, so keep it in a QPointer if it is needed later.
QDialog* newSheet(QWidget* host)
{
    auto* sheet = new QDialog(host, Qt::FramelessWindowHint | Qt::Dialog);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    pym_ui::returnKeyboardOnClose(sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    sheet->resize(host->size());
    // A dialog is a window of its own, so the host's corner has to be given in screen coordinates.
    // Size and place are taken once and do not follow the host afterwards.
    sheet->move(host->mapToGlobal(QPoint(0, 0)));
    return sheet;
}

// Wraps open so that the sheet is closed before the link is opened. The wrapper may be called
// after the sheet is gone, and it returns false when open is empty.
std::function<bool(const QUrl&)> closingSheetFirst(QDialog* sheet, std::function<bool(const QUrl&)> open)
{
    return [guard = QPointer<QDialog>(sheet), open = std::move(open)](const QUrl& url) {
        if (guard)
            guard->close(); // deleted later: the sheet's own item running this stays
        return open ? open(url) : false;
    };
}

AlertDialog::AlertDialog(const QString& title, const QString& message, std::vector<Button> buttons, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("alertDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    pym_ui::returnKeyboardOnClose(this);
    setWindowTitle(title);
    setStyleSheet(QStringLiteral("#alertDialog { background: white; border: 1px solid #ADB7CA; }"
                                 " QPushButton { color: #144B3C; font-size: 16px; font-weight: 600; border: none;"
                                 " padding: 10px 16px; background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 8);
    layout->setSpacing(8);
    // plain labels: the kit's texts scale with their window, and this window is small
    const auto addText = [this, layout](const QString& text, const char* style) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(250);
        label->setStyleSheet(QString::fromLatin1(style));
        layout->addWidget(label);
    };
    if (!title.isEmpty())
        addText(title, "font-size: 17px; font-weight: 600; color: black;");
    if (!message.isEmpty())
        addText(message, "font-size: 14px; color: black;");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* last = nullptr;
    for (auto& button : buttons) {
        // Enter presses the button with the keyboard; the kit's ring shows which
        auto* press = last = new pym_ui::PymFlatButton(button.label, pym_ui::palette::kPrimary, this);
        // The action is moved out of the button list into the connection. close() only schedules
        // the deletion, so the alert and this lambda still exist while the action runs.
        connect(press, &QPushButton::clicked, this, [this, action = std::move(button.action)] {
            close();
            if (action)
                action();
        });
        row->addWidget(press);
    }
    row->addStretch(1);
    layout->addLayout(row);
    // Ties the window to the layout's size hint, so it fits its wrapped texts and cannot be
    // resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // the keyboard starts on the last button: the only one, or a question's way out
    // ("Cancel"); Escape closes the alert without running an action
    if (last)
        last->setFocus(Qt::OtherFocusReason);
}

void AlertDialog::present()
{
    // The size must be final before centring. With the host's centre at (400, 300) and an alert of
    // 300 x 200, the corner goes to (250, 200); without a parent no position is set.
    adjustSize();
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr)
        move(host->mapToGlobal(host->rect().center()) - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}

} // namespace home
