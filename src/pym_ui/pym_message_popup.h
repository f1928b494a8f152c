#pragma once

#include <QDialog>

class QKeyEvent;
class QMouseEvent;

namespace pym_ui {

// The application's message without a button: its title in a popup window over its parent's
// window. Every way a user closes such a message closes it, and each closes it once (one
// `finished`, as close() gives): Escape, Return and the keypad's Enter, a click on it and a
// click beside it.
//
// It takes the whole press that closes it, so that no part of it acts on the page below: a key
// closes it on its release, its repeats going nowhere; a click on it closes it on its release;
// a click beside it closes it on its press, which the page below does not get either. A key or a
// button pressed before the message came (held through its opening) closes nothing: only a
// press that the message took itself does. The rest of a double press (its second press
// reaching the page the message uncovered) is the press guard's to stop.
class PymMessagePopup final : public QDialog
{
public:
    // Deleted once closed.
    PymMessagePopup(const QString& title, QWidget& parent);

    // Shows it over the middle of its parent.
    void showCentred();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_pressedKey = 0;     // a key that closes it, pressed on it and not released yet
    bool m_pressedOn = false; // a button pressed on it, not released yet
};

} // namespace pym_ui
