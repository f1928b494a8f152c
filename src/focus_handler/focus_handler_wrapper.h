#pragma once

#include "pym_ui/escape_handler.h"

#include <QWidget>

#include <functional>

namespace focus_handler {

// Wraps a single-button dialog: it takes the keyboard when shown and hands it to the
// dialog's button, which shows it with its ring, and Return or the keypad's Enter (not a
// repeat) closes the dialog and then runs the callback, like the button, wherever in the
// dialog the keyboard is: the rule of every message of the application. Escape does the
// same: a dialog with one answer has nothing else to offer, and running the action without
// closing it (or closing it without running the action) would leave the screen out of step
// with what happened.
class FocusHandlerWrapper : public QWidget, public pym_ui::EscapeHandler
{
    Q_OBJECT

public:
    // `close` removes the dialog from the route stack; `callback` may be empty.
    FocusHandlerWrapper(QWidget* dialog, std::function<void()> close, std::function<void()> callback,
                        QWidget* parent = nullptr);

    void handleEscape() override { closeAndRun(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void closeAndRun();

    std::function<void()> m_close;
    std::function<void()> m_callback;
    bool m_done = false;
};

} // namespace focus_handler
