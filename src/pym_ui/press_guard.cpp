#include "pym_ui/press_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cassert>
#include <utility>

namespace pym_ui {

namespace {

PressGuard* g_instance = nullptr;

std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

quint64 stampOf(const QKeyEvent& key)
{
    return key.timestamp();
}

quint64 unstamped(const QKeyEvent& /*key*/)
{
    return 0;
}

// The keys that press a control. Space is also typing: a widget that takes text keeps it.
bool isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// A key held with others (Shift, Ctrl, Alt...), which presses nothing by itself.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

bool takesText(const QWidget& widget)
{
    return widget.testAttribute(Qt::WA_InputMethodEnabled);
}

// The widget whose window is `window`; none for a window of no widget of ours (a web view's
// own offscreen window, which gets its input from a widget the guard has seen already).
QWidget* widgetOfWindow(const QObject* window)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

// The window a key event is delivered in: the one it is sent to, or the window of the widget
// it is sent to (of the widget a shortcut belongs to), or else the one with the keyboard.
QWindow* windowOf(QObject* watched)
{
    for (QObject* object = watched; object; object = object->parent()) {
        if (auto* window = qobject_cast<QWindow*>(object))
            return window;
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->window()->windowHandle() ? widget->window()->windowHandle() : QGuiApplication::focusWindow();
    }
    return QGuiApplication::focusWindow();
}

bool isShortLived(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    return type == Qt::ToolTip || type == Qt::Desktop;
}

} // namespace

PressGuard::PressGuard(Now now, KeyTime pressedAt)
    : m_pressedAt(pressedAt ? std::move(pressedAt) : now ? KeyTime(&unstamped) : KeyTime(&stampOf))
{
    m_now = now ? std::move(now) : Now(&steadyNow);
    assert(!g_instance);
    g_instance = this;
    qApp->installEventFilter(this);
}

PressGuard::~PressGuard()
{
    if (g_instance == this)
        g_instance = nullptr;
}

PressGuard* PressGuard::instance()
{
    return g_instance;
}

void PressGuard::noteTurned(QWidget& area)
{
    if (g_instance)
        g_instance->turned(area);
}

std::chrono::milliseconds PressGuard::interval() const
{
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void PressGuard::forgetOld()
{
    const auto now = m_now();
    const auto limit = interval();
    std::erase_if(m_turns, [&](const Turn& turn) { return !turn.area || now - turn.at >= limit; });
}

void PressGuard::turned(QWidget& area)
{
    turned(area, true);
}

void PressGuard::turned(QWidget& area, bool withChildren)
{
    if (m_heldKey != 0)
        m_heldKeyTurned = true;
    forgetOld();
    const auto now = m_now();
    // a page shows its children before itself: one turn for the page covers them
    for (const Turn& turn : m_turns)
        if (turn.at == now && (turn.withChildren || !withChildren)
            && (turn.area == &area || (turn.withChildren && turn.area->isAncestorOf(&area))))
            return;
    std::erase_if(m_turns, [&](const Turn& turn) {
        return turn.area == &area || (withChildren && area.isAncestorOf(turn.area));
    });
    m_turns.push_back({&area, now, withChildren});
}

bool PressGuard::repeatsPress(const QObject& control)
{
    const auto now = m_now();
    const auto limit = interval();
    std::erase_if(m_presses, [&](const Press& press) { return !press.control || now - press.at >= limit; });
    // each control apart: a press handed on from one to another (Escape from the route stack
    // to its page) is noted by both
    const auto found = std::find_if(m_presses.begin(), m_presses.end(),
                                    [&](const Press& press) { return press.control == &control; });
    if (found != m_presses.end()) {
        found->at = now;
        return true;
    }
    m_presses.push_back({&control, now});
    return false;
}

bool PressGuard::isRepeatedPress(const QObject& control)
{
    return g_instance != nullptr && g_instance->repeatsPress(control);
}

bool PressGuard::isRepeatedEscape()
{
    if (g_instance == nullptr)
        return false;
    if (g_instance->m_escapeDown != EscapeDown::up)
        return g_instance->m_escapeDown == EscapeDown::swallowed;
    return g_instance->judgeEscape(0);
}

// The one rule for Escape, wherever it lands: a press within the double-click interval of the
// one before is the rest of a double press. Closing a window hands the keyboard to the window
// below, which would take the rest of a double press as a press of its own. The interval is
// measured between the times the keys were pressed, where the window system stamped both: an
// event loop busy when the first press closed something hands the second on late, and the
// user's double press must not become two. A press without a stamp is timed as it is handled.
bool PressGuard::judgeEscape(quint64 pressedAt)
{
    const auto now = m_now();
    bool repeated = false;
    if (m_lastEscape) {
        // a stamp behind the one before is of another clock, or of one that wrapped
        const bool stamped = pressedAt != 0 && m_lastEscape->pressedAt != 0 && pressedAt >= m_lastEscape->pressedAt;
        const auto apart = stamped ? std::chrono::milliseconds(pressedAt - m_lastEscape->pressedAt)
                                   : now - m_lastEscape->handledAt;
        repeated = apart < interval();
    }
    m_lastEscape = EscapePress{now, pressedAt};
    return repeated;
}

bool PressGuard::isFresh(const QWidget& widget) const
{
    const auto now = m_now();
    const auto limit = interval();
    return std::any_of(m_turns.begin(), m_turns.end(), [&](const Turn& turn) {
        return turn.area && now - turn.at < limit
               && (turn.area == &widget || (turn.withChildren && turn.area->isAncestorOf(&widget)));
    });
}

void PressGuard::noteShown(QWidget& widget)
{
    if (widget.isWindow() && isShortLived(widget))
        return;
    turned(widget);
}

void PressGuard::noteHidden(QWidget& widget)
{
    if (widget.isWindow()) {
        if (isShortLived(widget))
            return;
        // a popup window closed: the window below it is what the pointer and the keyboard reach now
        if (QWidget* parent = widget.parentWidget()) {
            if (QWidget* below = parent->window(); below->isVisible())
                turned(*below);
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &widget && top->isVisible() && !isShortLived(*top))
                turned(*top);
        return;
    }
    // Hidden with its parent (the page it lies on goes), or in a window that is going: nothing
    // below it comes into reach. Nor does anything where the pointer went through it (a ring
    // drawn over a field). Else what lay below it, placed by itself or by a layout (sharing a
    // grid cell, a stack that shows all its layers), is in reach now: its siblings before it
    // in the stacking order, as far as it covered them. What lies beneath its parent is out of
    // the pointer's reach still.
    QWidget* parent = widget.parentWidget();
    if (!widget.isHidden() || !parent || !parent->isVisible() || widget.testAttribute(Qt::WA_TransparentForMouseEvents))
        return;
    const QRect covered = widget.geometry() & parent->rect();
    if (covered.isEmpty())
        return;
    for (QObject* child : parent->children()) {
        if (child == &widget)
            break; // the rest lay over it
        if (auto* sibling = qobject_cast<QWidget*>(child))
            uncover(*sibling, QPoint(), covered);
    }
}

// `widget`, a child of a widget at `parentAt`, lay below `covered`, in the coordinates of the
// hidden widget's parent. A widget wholly covered is new with its children; one covered in
// part is new where it was covered: its own surface, and the children it had there.
void PressGuard::uncover(QWidget& widget, QPoint parentAt, const QRect& covered)
{
    if (widget.isWindow() || !widget.isVisible())
        return;
    const QRect at = widget.geometry().translated(parentAt);
    if (!at.intersects(covered))
        return;
    if (covered.contains(at)) {
        turned(widget, true);
        return;
    }
    turned(widget, false);
    for (QObject* child : widget.children())
        if (auto* inner = qobject_cast<QWidget*>(child))
            uncover(*inner, at.topLeft(), covered);
}

bool PressGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (watched->isWidgetType() && !event->spontaneous())
            noteShown(*static_cast<QWidget*>(watched));
        return false;
    case QEvent::Hide:
        if (watched->isWidgetType() && !event->spontaneous())
            noteHidden(*static_cast<QWidget*>(watched));
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return filterMouse(watched, event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return filterEscape(watched, event) || filterKey(watched, event);
    default:
        return false;
    }
}

bool PressGuard::filterMouse(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) {
        if (!m_swallowingMouse)
            return false;
        const bool buttonsUp = static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
        if (type == QEvent::MouseMove && buttonsUp) {
            // The swallowed press is over though its release never came (the window it went
            // to closed under it): the pointer moves on as before.
            m_swallowingMouse = false;
            return false;
        }
        if (type == QEvent::MouseButtonRelease && buttonsUp)
            m_swallowingMouse = false; // the swallowed press is over
        return true;
    }
    // The window gets the press first, before any widget; a press sent to a widget itself is
    // judged the same way, as is the copy the window hands on to the widget under the pointer.
    QWidget* target = nullptr;
    if (watched->isWindowType()) {
        QWidget* top = widgetOfWindow(watched);
        if (!top)
            return false;
        QWidget* under = top->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        target = under ? under : top;
    } else if (watched->isWidgetType()) {
        target = static_cast<QWidget*>(watched);
    } else {
        return false;
    }
    if (type == QEvent::MouseButtonDblClick && m_swallowingMouse)
        return true; // the second press of a double click was swallowed: so is the double click
    m_swallowingMouse = isFresh(*target);
    return m_swallowingMouse;
}

// Escape comes as a shortcut (the route stack's) or as a key press handed from the window to the
// widget with the keyboard and up its parents; before either, the widget with the keyboard is
// asked whether it takes the key itself (ShortcutOverride). The press is judged at its first
// sight as a shortcut or a key press, and every later sight of it up to its release (or to the
// next press, where the release went to another application) gets the same verdict. Its
// release goes where the press went: a window that opened during the press (a notice that
// answers the release) does not take it. Returns whether the event goes nowhere.
bool PressGuard::filterEscape(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Shortcut) {
        const QKeySequence sequence = static_cast<QShortcutEvent*>(event)->key();
        if (sequence.count() != 1 || sequence[0].key() != Qt::Key_Escape)
            return false;
        // a held Escape acts once, also where a shortcut asked for the key's repeats
        if (m_escapeDown != EscapeDown::up)
            return true;
        // the shortcut's event has no stamp: the key's is the one the widget with the keyboard
        // was asked with just before
        m_escapeDown = judgeEscape(std::exchange(m_escapeAskedAt, 0)) ? EscapeDown::swallowed : EscapeDown::acts;
        m_escapeWindow = windowOf(watched);
        return m_escapeDown == EscapeDown::swallowed;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape) {
        // another key pressed (Down opening a list again, a digit typed) ends a double press
        // of Escape: the next Escape is a press of its own, however soon it comes
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && !key->isAutoRepeat()
            && !isModifierKey(key->key()))
            m_lastEscape.reset();
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // a press begins by asking: one before it that was never released is over
        if (!key->isAutoRepeat()) {
            if (m_escapeDown != EscapeDown::up)
                m_escapeDown = EscapeDown::up;
            m_escapeAskedAt = m_pressedAt(*key);
        }
        return false;
    }
    if (key->isAutoRepeat())
        return true; // a held Escape acted once, with its first press
    if (type == QEvent::KeyRelease) {
        // a window that acts on the release (a notice) acts once too, and only on a press of its own
        const bool swallowed = m_escapeDown == EscapeDown::swallowed
                               || (m_escapeDown == EscapeDown::acts && windowOf(watched) != m_escapeWindow);
        m_escapeDown = EscapeDown::up;
        return swallowed;
    }
    if (m_escapeDown == EscapeDown::up) {
        m_escapeAskedAt = 0;
        m_escapeDown = judgeEscape(m_pressedAt(*key)) ? EscapeDown::swallowed : EscapeDown::acts;
        m_escapeWindow = windowOf(watched);
    }
    return m_escapeDown == EscapeDown::swallowed;
}

// The widget with the keyboard as a key event sent to `watched` is delivered: the window's own
// widget where none has it.
QWidget* PressGuard::keyboardWidget(QObject* watched)
{
    if (QWidget* focused = QApplication::focusWidget())
        return focused;
    return widgetOfWindow(windowOf(watched));
}

bool PressGuard::filterKey(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Shortcut) {
        // A shortcut of Enter or Space acts before any widget sees the key. It comes to the
        // shortcut or action itself: judged by the widget with the keyboard.
        const QKeySequence sequence = static_cast<QShortcutEvent*>(event)->key();
        if (sequence.count() != 1 || !isPressKey(sequence[0].key()))
            return false;
        if (m_swallowedKey != 0 && sequence[0].key() == m_swallowedKey)
            return true; // a repeat of a swallowed press, taken by a shortcut
        const QWidget* target = QApplication::focusWidget();
        return target && isFresh(*target) && !(sequence[0].key() == Qt::Key_Space && takesText(*target));
    }
    // The key first, the receiver only for the keys that press: Qt hands the filter keys for
    // objects of its own private classes too (a web view's items as the view goes), which are
    // best left untouched.
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isPressKey(key->key()))
        return false;
    if (key->key() == m_heldKey && m_heldKeyTurned && (key->isAutoRepeat() || event->type() == QEvent::KeyRelease)
        && (watched->isWindowType() || watched->isWidgetType())) {
        // The press turned what it landed on away (a message closed on it, and the page below
        // has the keyboard again): the rest of the key, its repeats and its release, is no
        // press of the user's on what has the keyboard now, and goes nowhere until the key is
        // up, whichever widget would get it (a web page's focused button presses on a repeat).
        // Where the press's widget keeps the keyboard (something appeared elsewhere), its
        // release still ends the press there.
        if (keyboardWidget(watched) != m_heldKeyTarget) {
            m_swallowedKey = m_heldKey;
            m_heldKey = 0;
        }
    }
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat() && key->key() == m_heldKey)
        m_heldKey = 0;
    // The window system repeats a held key as a release and a press at one moment of its clock.
    // Qt reads the pair as a repeat only where the press is queued behind the release already; on
    // a busy machine it may not be, and the pair reads as the key's release and a new press. A
    // press at the very moment of the release that ended a swallowed key is that key still held:
    // swallowed with the rest of it. A press of the user's own comes a moment after a release.
    // Only the window system's own key events say both moment and key (a scan code).
    if (!key->isAutoRepeat() && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && key->key() == m_releasedKey && key->nativeScanCode() == m_releasedScanCode && key->timestamp() >= m_releasedAt
        && key->timestamp() - m_releasedAt <= 1) {
        m_swallowedKey = m_releasedKey;
        if (event->type() == QEvent::KeyPress)
            m_releasedKey = 0;
        return true;
    }
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        m_releasedKey = 0;
    if (m_swallowedKey != 0 && key->key() == m_swallowedKey) {
        if (event->type() != QEvent::KeyRelease && !key->isAutoRepeat()) {
            // A new press of the key (a swallowed press is never seen again on its way up): the
            // release of the one swallowed went to another application's window. This press is
            // judged on its own.
            if (event->type() == QEvent::KeyPress)
                m_swallowedKey = 0;
        } else {
            if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
                m_swallowedKey = 0;
                m_releasedKey = key->timestamp() != 0 && key->nativeScanCode() != 0 ? key->key() : 0;
                m_releasedAt = key->timestamp();
                m_releasedScanCode = key->nativeScanCode();
            }
            return true; // the repeats and the release of a swallowed press, and the repeats' questions
        }
    }
    if (event->type() != QEvent::KeyPress || (!watched->isWindowType() && !watched->isWidgetType()))
        return false;
    QWidget* target = watched->isWidgetType() ? static_cast<QWidget*>(watched) : keyboardWidget(watched);
    if (!target)
        return false;
    if (key->key() == Qt::Key_Space && takesText(*target))
        return false; // typing goes on
    if (!key->isAutoRepeat()) {
        // A new press, seen first at its window (or at the widget with the keyboard when sent
        // there): its repeats are judged against what turns from now on. Seen again on its way
        // up to a parent, it is the same press.
        const bool firstSight = watched->isWindowType() ? widgetOfWindow(watched) != nullptr
                                                         : watched == QApplication::focusWidget();
        if (firstSight) {
            m_heldKey = key->key();
            m_heldKeyTurned = false;
            m_heldKeyTarget = keyboardWidget(watched);
        }
    } else if (key->key() == m_heldKey && m_heldKeyTurned) {
        // A key held down through the turn its press made: its repeats, which begin after the
        // keyboard's repeat delay (longer than the double-click interval), go nowhere either.
        return true;
    }
    if (!isFresh(*target))
        return false;
    m_swallowedKey = key->key();
    return true;
}

} // namespace pym_ui
