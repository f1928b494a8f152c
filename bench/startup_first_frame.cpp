// Two programs in one: started with "app" it runs the application and reports the first
// painted frame of the splash page; with "bare" it shows an empty Qt Widgets window and
// reports its first painted frame. Either prints the CLOCK_MONOTONIC time of that frame
// in nanoseconds and exits. startup_bench starts it and compares.

#include "app/main/app_root.h"
#include "app/main/authenticator.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Reports the first paint of the widget it watches, once the event loop has flushed it.
class FirstFrame : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::printf("%lld\n", monotonicNs());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

class BareWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    auto* firstFrame = new FirstFrame(&application);
    if (argc > 1 && std::strcmp(argv[1], "bare") == 0) {
        BareWindow window;
        window.resize(432, 750);
        window.installEventFilter(firstFrame);
        window.show();
        return QApplication::exec();
    }
    return app::runAuthenticator(QCoreApplication::applicationDirPath(), [firstFrame](app::AppRoot& root) {
        if (QWidget* splash = root.router().navigator().currentPage())
            splash->installEventFilter(firstFrame);
    });
}
