/*
 * Drops the rest of a double click when the page turned after its first press. Each press inside
 * the page is remembered with the turn number of that moment; pageTurned raises the number, so a
 * second press that completes a double click under another number is swallowed, along with what
 * follows until the buttons are up.
 */
#include "pym_ui/stale_click_filter.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

namespace pym_ui {

StaleClickFilter::StaleClickFilter(QWidget& page) : QObject(&page), m_page(&page)
{
    // the window's own events: a filter on a widget sees a press only after it moved the keyboard
    qApp->installEventFilter(this);
}

bool StaleClickFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseMove)
        return false;
    // Only the native window's events count; the same click handed on to widgets passes.
    if (!m_page || !watched->isWindowType() || watched != m_page->window()->windowHandle())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        const QPoint at = m_page->mapFromGlobal(mouse->globalPosition().toPoint());
        if (!m_page->isVisible() || !m_page->rect().contains(at)) {
            // A press outside the page breaks the sequence, so it cannot pair with a later one
            // inside.
            m_last.reset();
            m_swallowing = false;
            return false;
        }
        const auto* hints = QGuiApplication::styleHints();
        const quint64 time = mouse->timestamp();
        // The order is checked first because the unsigned subtraction would wrap for an earlier
        // timestamp.
        const bool finishesADoubleClick = m_last && mouse->button() == m_last->button && time >= m_last->time
            && time - m_last->time < static_cast<quint64>(hints->mouseDoubleClickInterval())
            && (mouse->globalPosition() - m_last->global).manhattanLength() <= hints->mouseDoubleClickDistance();
        if (finishesADoubleClick && m_last->turn != m_turn) {
            // Forgotten, so the next press starts a new sequence.
            m_last.reset();
            m_swallowing = true;
            return true;
        }
        m_last = Press{time, mouse->globalPosition(), mouse->button(), m_turn};
        m_swallowing = false;
        return false;
    }
    if (!m_swallowing)
        return false;
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
        m_swallowing = false; // the double click is over
    return true;
}

} // namespace pym_ui
