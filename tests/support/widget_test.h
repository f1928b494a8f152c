#pragma once

// Widget tests: one QApplication for the test program (they run with
// QT_QPA_PLATFORM=offscreen), and a manual clock for the controls' timers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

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

// Collects the actions that controls schedule and runs them when the test advances
// the clock past their due time. Nothing waits.
class ManualClock
{
public:
    using Action = std::function<void()>;

    auto scheduler()
    {
        return [this](std::chrono::milliseconds delay, Action action) {
            m_pending.push_back({m_now + delay, std::move(action)});
        };
    }

    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        for (bool ran = true; ran;) {
            ran = false;
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->due <= m_now) {
                    Action action = std::move(it->action);
                    m_pending.erase(it);
                    action();
                    ran = true;
                    break;
                }
        }
    }

    [[nodiscard]] std::size_t pending() const { return m_pending.size(); }

private:
    struct Pending
    {
        std::chrono::milliseconds due;
        Action action;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Pending> m_pending;
};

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
