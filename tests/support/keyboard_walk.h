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

// Where a control sits on its page.
inline QRect placeOnPage(const QWidget& page, const QWidget& control)
{
    return QRect(control.mapTo(&page, QPoint(0, 0)), control.size());
}

// Whether `a` comes before `b` in reading order: controls that share a row (their heights
// overlap, whatever their own heights) read from left to right, rows from top to bottom.
inline bool readsBefore(const QWidget& page, const QWidget& a, const QWidget& b)
{
    const QRect ra = placeOnPage(page, a);
    const QRect rb = placeOnPage(page, b);
    const auto within = [](int y, const QRect& r) { return y >= r.top() && y <= r.bottom(); };
    const bool sameRow = within(ra.center().y(), rb) || within(rb.center().y(), ra);
    return sameRow ? ra.left() < rb.left() : ra.top() < rb.top();
}

// The controls that Tab visits, starting with `first` (given the keyboard here), until the
// keyboard comes back to it or leaves the page; at most `limit` steps. A control that Tab
// walks inside (the links of a text) counts once. The list starts with the first stop in
// reading order, so that it reads in the order of the page however the walk began.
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
        if (readsBefore(page, *stops[i], *stops[top]))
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

} // namespace test_support
