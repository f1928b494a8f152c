#include "pym_ui/focus_ring.h"
#include "support/widget_test.h"
#include "support/patience.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

QDialog* laidOver(QWidget* below)
{
    auto* dialog = new QDialog(below, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    pym_ui::returnKeyboardOnClose(dialog);
    dialog->show();
    dialog->activateWindow();
    return dialog;
}

// Windows laid over the main one (a sheet, a popup on the sheet) give the keyboard back to the
// window below, to the control that had it, when they close: without a window manager nothing
// else does, and a sheet closing after its popup left the keyboard with no window at all.
TEST(ReturnKeyboardOnClose, TheWindowBelowGetsTheKeyboardBackWhenTheWindowsOverItClose)
{
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "the popup left by Escape, the sheet later" : "both closed at once");
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(new QLineEdit(&host));
        auto* second = new QLineEdit(&host);
        layout->addWidget(second);
        host.show();
        host.activateWindow();
        second->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

        QDialog* sheet = laidOver(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QDialog* popup = laidOver(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
        if (byEscape) {
            QTest::keyClick(popup, Qt::Key_Escape);
            QTest::qWait(100);
        } else {
            popup->close();
        }
        sheet->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &host; }, test_support::kWaitLimit))
            << "no window has the keyboard";
        QTest::qWait(600); // on X the keyboard could still go to the root window a little later
        EXPECT_EQ(QApplication::activeWindow(), &host);
        EXPECT_EQ(QApplication::focusWidget(), second);
    }
}

} // namespace
