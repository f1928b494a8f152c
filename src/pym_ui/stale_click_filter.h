#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace pym_ui {

// The rest of a double click whose first click moved its page on. Qt delivers a double click
// as press, release, press, double click, release, each to whatever the window shows under
// the pointer by then: after a first click that turned the page, the rest lands on the new
// page's control at that spot (a button pressed unseen, a scroll area that takes the keyboard
// from the entry the new page gave it). The filter swallows it at the window, before a widget
// gets it (a press moves the keyboard as it is handed to the widget), so that a double click
// acts as the single click it began with. A press finishes a double click as Qt counts one:
// of the same button, within the double-click interval and distance of the press before it.
class StaleClickFilter : public QObject
{
public:
    // Watches the presses that `page`'s window delivers inside the page.
    explicit StaleClickFilter(QWidget& page);

    // The page shows other controls now: a press that finishes a double click begun before
    // is not meant for them.
    void pageTurned() { ++m_turn; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Press
    {
        quint64 time = 0;
        QPointF global;
        Qt::MouseButton button = Qt::NoButton;
        quint64 turn = 0;
    };

    QPointer<QWidget> m_page;
    quint64 m_turn = 0;
    std::optional<Press> m_last;
    bool m_swallowing = false; // a press was swallowed: so are its double click and release
};

} // namespace pym_ui
