#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace pym_ui {

// The application's one guard against a press meant for one page landing on the next. When a
// page, a message or a popup turns under the user, the controls that have just appeared take
// no press of the mouse, of Enter or of Space for the double-click interval: the rest of a
// double click whose first press turned the page, or a second Enter a moment after the first,
// goes nowhere instead of pressing what now lies under the pointer or holds the keyboard; so
// do the repeats of Enter or Space held down through the turn its press made, however late
// they begin. Typing goes on as before, and a press once the page has settled works as always.
//
// What has appeared is seen from the widgets themselves: a widget shown in a visible window
// (a page of a stack, a rebuilt form, a popup), the controls a widget uncovers as it hides
// (an overlay, however placed: by itself, or by a layout over what shares its place), and the
// window below a popup window that closes. A page whose content changes without a
// widget of its own showing (a web page loaded in place) says so with noteTurned().
//
// Escape is judged the same way wherever it lands: a second press within the double-click
// interval of the one before (as the window system timed the keys, however late a busy event
// loop hands them on) is the rest of a double press and goes nowhere, whichever window
// or widget took the first (a question that closed and handed the keyboard to the sheet below,
// a list, a menu, a page of the route stack); a held Escape acts once, its repeats go nowhere.
// Another key pressed in between ends the double press. An Escape's release goes where its
// press went: a window that opened during the press does not take it.
//
// One guard is installed for the whole application; it filters at the window, before a
// widget is handed the press (which would move the keyboard to it already).
class PressGuard final : public QObject
{
public:
    // Monotonic time; the default is the system's steady clock.
    using Now = std::function<std::chrono::milliseconds()>;
    // When the window system says a key was pressed, in milliseconds of a clock of its own;
    // 0 where it does not say (an event made in code).
    using KeyTime = std::function<quint64(const QKeyEvent&)>;

    // `now` times what the guard sees as it handles it: pages turning, presses handed on in
    // code. A key press is timed by `pressedAt`: by default the key event's own timestamp()
    // with the default clock. A guard given a clock of its own and no `pressedAt` times every
    // press by that clock as it handles it: the window system's stamps do not follow it.
    explicit PressGuard(Now now = {}, KeyTime pressedAt = {});
    ~PressGuard() override;

    // The guard in force, or none (a widget test that does not install one).
    [[nodiscard]] static PressGuard* instance();

    // `area`'s controls are new to the user as of now.
    void turned(QWidget& area);
    // turned() on the guard in force, if there is one.
    static void noteTurned(QWidget& area);

    // Whether `widget` (or a widget around it) has appeared within the double-click interval.
    [[nodiscard]] bool isFresh(const QWidget& widget) const;

    // A press that reaches `control` by a way the guard does not filter (a shortcut such as
    // Alt+Left, Escape handed on by the route stack, a mouse button of its own): notes it, and
    // tells whether it came within the double-click interval of the previous press noted for
    // the same control, the rest of a double press (Escape twice, a double click), which the
    // control then ignores.
    bool repeatsPress(const QObject& control);
    // repeatsPress() on the guard in force; false where there is none.
    static bool isRepeatedPress(const QObject& control);

    // Whether the Escape that has reached its handler is the rest of a double press, by the
    // rule every Escape key press is judged by: a press the guard saw on its way was judged
    // there (and reaches a handler only when it acts); one handed on in code is judged now.
    // False where there is no guard.
    static bool isRepeatedEscape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Turn
    {
        QPointer<QWidget> area;
        std::chrono::milliseconds at;
        bool withChildren = true; // else the area's own surface only
    };

    [[nodiscard]] std::chrono::milliseconds interval() const;
    void forgetOld();
    void noteShown(QWidget& widget);
    void noteHidden(QWidget& widget);
    void turned(QWidget& area, bool withChildren);
    void uncover(QWidget& widget, QPoint parentAt, const QRect& covered);
    bool filterMouse(QObject* watched, QEvent* event);
    bool filterKey(QObject* watched, QEvent* event);
    static QWidget* keyboardWidget(QObject* watched);
    bool filterEscape(QObject* watched, QEvent* event);
    bool judgeEscape(quint64 pressedAt);

    Now m_now;
    KeyTime m_pressedAt;
    std::vector<Turn> m_turns;
    bool m_swallowingMouse = false; // a press was swallowed: so are its double click and release
    int m_swallowedKey = 0;         // a key press was swallowed: so are its repeats and release
    // The release that ended a swallowed key, as the window system tells it (when, and its scan
    // code; none where it does not say): a press of the same key at that moment is the key still
    // held (filterKey).
    int m_releasedKey = 0;
    quint64 m_releasedAt = 0;
    quint32 m_releasedScanCode = 0;
    int m_heldKey = 0;              // a key that presses is down, its press let through
    bool m_heldKeyTurned = false;   // and a page turned since: its repeats are swallowed
    QPointer<QWidget> m_heldKeyTarget; // the widget with the keyboard at its press
    struct Press
    {
        QPointer<const QObject> control;
        std::chrono::milliseconds at;
    };
    std::vector<Press> m_presses; // repeatsPress()'s controls, each with its last press
    // The last press of Escape, whatever window or widget it landed on: when it was handled,
    // and when the window system says it was pressed (0 where it does not say).
    struct EscapePress
    {
        std::chrono::milliseconds handledAt;
        quint64 pressedAt = 0;
    };
    std::optional<EscapePress> m_lastEscape;
    quint64 m_escapeAskedAt = 0; // the stamp of the Escape the widget with the keyboard was asked about
    // The Escape press being delivered, from its first sight until its release: judged once,
    // its other sights (the window, the widget with the keyboard, its parents) follow the verdict.
    enum class EscapeDown { up, acts, swallowed };
    EscapeDown m_escapeDown = EscapeDown::up;
    QPointer<QWindow> m_escapeWindow; // where that press went: its release goes there only
};

} // namespace pym_ui
