#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QTest>
#include <QWindow>

namespace test_support {

// A double click as the window system delivers one, to the window: press and release, the
// event loop between the clicks (what the first click opened settles), then the second press
// 100 ms after the first and its release, each to whatever lies under the pointer by then.
inline void doubleClickAsTheWindowSystemDoes(QWindow* window, QPoint at)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
}

} // namespace test_support
