#pragma once

// Keyboard checks for pages: where Tab goes, and whether a control shows that it has the
// keyboard. Widget tests only (QT_QPA_PLATFORM=offscreen).

#include "pym_ui/pym_buttons.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPainter>
#include <QScrollArea>
#include <QString>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace test_support {

// A key that presses a message's default button: Return or the keypad's Enter, which every
// message of the application takes alike.
struct EnterKey
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
inline constexpr EnterKey kEnterKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                                          {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier}};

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

// The control shows that it has the keyboard with the kit's ring (pym_ui::paintFocusRing)
// and with nothing else: what changes on the page when it takes the keyboard lies on that
// ring, drawn around the control's edge or a little inside or outside it, and most of the
// ring stands out from what lies behind. An underline, a faint frame, a border that only
// changes colour or a ring of another shape fails, as does a control that shows nothing.
inline bool showsKitRing(QWidget& page, QWidget& control, Qt::FocusReason reason = Qt::TabFocusReason)
{
    constexpr int kMargin = 4;
    // seen whole, as Tab brings it into view
    for (QWidget* up = control.parentWidget(); up && up != &page; up = up->parentWidget())
        if (auto* scroller = qobject_cast<QScrollArea*>(up))
            scroller->ensureWidgetVisible(&control, 0, 0);
    QApplication::processEvents();
    const QRect area = placeOnPage(page, control).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (QApplication::activeWindow() != control.window())
        QApplication::setActiveWindow(control.window()); // a control of an inactive window has no keyboard
    control.setFocus(reason);
    QApplication::processEvents();
    const QImage with = page.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    control.clearFocus();
    QApplication::processEvents();
    const QImage without = page.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    if (with.size() != without.size() || with.isNull())
        return false;
    const auto changed = [&](int x, int y) {
        const QRgb a = with.pixel(x, y);
        const QRgb b = without.pixel(x, y);
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
    };
    for (double outset = -3; outset <= 3; outset += 0.25) {
        QImage ring(with.size(), QImage::Format_ARGB32);
        ring.fill(Qt::transparent);
        {
            QPainter painter(&ring);
            painter.setRenderHint(QPainter::Antialiasing);
            pym_ui::paintFocusRing(
                painter, QRectF(kMargin - outset, kMargin - outset, control.width() + 2 * outset, control.height() + 2 * outset),
                Qt::black);
        }
        int changes = 0, strays = 0, core = 0, coreShown = 0;
        for (int y = 0; y < ring.height(); ++y) {
            for (int x = 0; x < ring.width(); ++x) {
                const int alpha = qAlpha(ring.pixel(x, y));
                const bool change = changed(x, y);
                changes += change;
                strays += change && alpha == 0;
                if (alpha >= 160) {
                    ++core;
                    coreShown += change;
                }
            }
        }
        if (core > 0 && strays * 20 <= changes && coreShown * 10 >= core * 6)
            return true;
    }
    return false;
}

// Whether a Tab stop shows the keyboard as it should: an entry of text by its own look (a
// caret, the focused border of the kit's fields), anything else (a button, a row, the kit's
// user picker, a scroller) by the kit's ring. Empty when
// it does; otherwise what is wrong, for the test's message.
inline QString tabStopFault(QWidget& page, QWidget& stop)
{
    const QString name = QString::fromLatin1(stop.metaObject()->className()) + QLatin1Char(' ') + stop.accessibleName();
    if (!stop.isVisible() || stop.width() == 0 || stop.height() == 0)
        return QStringLiteral("an invisible Tab stop: ") + name;
    const bool entry = qobject_cast<QLineEdit*>(&stop) || stop.testAttribute(Qt::WA_InputMethodEnabled);
    if (entry)
        return showsFocus(page, stop) ? QString() : QStringLiteral("an entry that shows nothing: ") + name;
    if (!showsKitRing(page, stop))
        return (qobject_cast<QAbstractScrollArea*>(&stop) ? QStringLiteral("a scroller without the kit's ring: ")
                                                          : QStringLiteral("no kit's ring: "))
               + name;
    return {};
}

// The faults of every stop that Tab reaches from `first` (see tabWalk).
inline QStringList tabStopFaults(QWidget& page, QWidget* first)
{
    QStringList faults;
    for (QWidget* stop : tabWalk(page, first))
        if (!(stop->focusPolicy() & Qt::TabFocus))
            continue; // the walk's start only (a page that holds the keyboard): Tab never lands there
        else if (const QString fault = tabStopFault(page, *stop); !fault.isEmpty())
            faults << fault;
    return faults;
}

} // namespace test_support
