#pragma once

// Keyboard checks for pages: where Tab goes, and whether a control shows that it has the
// keyboard. Widget tests only (QT_QPA_PLATFORM=offscreen).

#include <QApplication>
#include <QImage>
#include <QList>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace test_support {

// Shows the page in its own active window, as the application's window would be.
inline void showActive(QWidget& page, QSize size = {432, 750})
{
    page.resize(size);
    page.show();
    QApplication::setActiveWindow(&page);
    (void)QTest::qWaitForWindowActive(&page);
}

// The controls that Tab visits, starting with `first` (given the keyboard here), until the
// keyboard comes back to it or leaves the page; at most `limit` steps. A control that Tab
// walks inside (the links of a text) counts once. The list starts with the topmost stop,
// so that it reads in the order of the page however the walk began.
inline QList<QWidget*> tabWalk(QWidget& page, QWidget* first, int limit = 30)
{
    QList<QWidget*> stops;
    first->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QWidget* at = QApplication::focusWidget();
    for (int step = 0; at && page.isAncestorOf(at) && step < limit; ++step) {
        if (stops.isEmpty() || stops.back() != at) {
            if (stops.contains(at))
                break;
            stops.append(at);
        }
        QTest::keyClick(at, Qt::Key_Tab);
        QApplication::processEvents();
        at = QApplication::focusWidget();
    }
    qsizetype top = 0;
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (stops[i]->mapTo(&page, QPoint(0, 0)).y() < stops[top]->mapTo(&page, QPoint(0, 0)).y())
            top = i;
    std::rotate(stops.begin(), stops.begin() + top, stops.end());
    return stops;
}

// The control (drawn as part of its page, whose frames may lie around it) looks different
// while it has the keyboard.
inline bool showsFocus(QWidget& page, QWidget& control, Qt::FocusReason reason = Qt::TabFocusReason)
{
    const QRect area = QRect(control.mapTo(&page, QPoint(0, 0)), control.size()).adjusted(-4, -4, 4, 4);
    control.setFocus(reason);
    QApplication::processEvents();
    const QImage with = page.grab(area).toImage();
    control.clearFocus();
    QApplication::processEvents();
    const QImage without = page.grab(area).toImage();
    return with != without;
}

// Where a control sits on its page, to compare the order of the Tab stops with the
// reading order (top to bottom, then left to right).
inline QPoint placeOnPage(const QWidget& page, const QWidget& control)
{
    return control.mapTo(&page, QPoint(0, 0));
}

} // namespace test_support
