#include "app_size/app_size_wrapper.h"

#include "app_size/app_size_service.h"

#include <QEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace app_size {

AppSizeWrapper::AppSizeWrapper(QWidget& window, QString title, QObject* parent)
    : QObject(parent)
    , m_window(&window)
    , m_title(std::move(title))
    , m_scheduler([this](std::chrono::milliseconds delay, std::function<void()> action) {
        QTimer::singleShot(delay, this, std::move(action));
    })
    , m_sizeSource(&AppSizeService::getWindowSize)
{
}

void AppSizeWrapper::init()
{
    AppSizeService::configureWindow(*m_window, m_title);
    m_window->installEventFilter(this);
}

AppSizeWrapper::WindowEvent AppSizeWrapper::classify(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::Move:
        return WindowEvent::moved;
    case QEvent::WindowActivate:
        return WindowEvent::focus;
    case QEvent::WindowDeactivate:
        return WindowEvent::blur;
    case QEvent::WindowStateChange: {
        const auto& change = static_cast<const QWindowStateChangeEvent&>(event);
        // back from the taskbar; entering maximised or full-screen state is not a restore
        return (change.oldState() & Qt::WindowMinimized) ? WindowEvent::restore : WindowEvent::other;
    }
    default:
        return WindowEvent::other;
    }
}

bool AppSizeWrapper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window)
        onWindowEvent(classify(*event));
    return false;
}

void AppSizeWrapper::onWindowEvent(WindowEvent event)
{
    if (event != WindowEvent::other)
        changeWindowSize();
}

void AppSizeWrapper::changeWindowSize()
{
    if (!m_window)
        return;
    const QSize first = m_sizeSource(*m_window);
    applySize(first);
    const QSize second = m_sizeSource(*m_window);
    if (second != first)
        return; // the screen is still changing; a later event applies the final size
    QPointer<QWidget> window = m_window;
    m_scheduler(kSettleDelay, [this, window, first] {
        if (window)
            applySize(first);
    });
}

void AppSizeWrapper::applySize(QSize size)
{
    // no screen gives an empty size: keep the window as it is rather than shrink it to nothing
    if (size.isEmpty() || !m_window || m_window->size() == size)
        return;
    m_window->setFixedSize(size);
}

} // namespace app_size
