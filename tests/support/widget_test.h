#pragma once

// Widget tests: one QApplication for the test program (they run with
// QT_QPA_PLATFORM=offscreen). The controls' timers run on bloc::ManualClock::scheduler().

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace test_support {

class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "widget_test";
            static char* argv[] = {name, nullptr};
            m_app = new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The first widget of type W below `root` with that accessible name that would be visible
// with `root`; null when there is none.
template <typename W>
W* findNamed(QWidget& root, const QString& accessibleName)
{
    for (W* widget : root.template findChildren<W*>()) {
        if (widget->accessibleName() == accessibleName && widget->isVisibleTo(&root))
            return widget;
    }
    return nullptr;
}

} // namespace test_support
