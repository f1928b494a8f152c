#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace app_size {

// Prepares the application window once and applies its size again after the window
// events that can leave it wrong (moved to another screen, focus gained or lost,
// restored from the taskbar): once at once and, when the size has settled, once more
// 200 ms later. Every other window event leaves the size alone.
class AppSizeWrapper : public QObject
{
    Q_OBJECT

public:
    enum class WindowEvent { moved, focus, blur, restore, other };

    // Runs `action` once after `delay`; tests pass a manual scheduler.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;
    using SizeSource = std::function<QSize(const QWidget&)>;

    static constexpr std::chrono::milliseconds kSettleDelay{200};

    AppSizeWrapper(QWidget& window, QString title, QObject* parent = nullptr);

    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void setSizeSource(SizeSource source) { m_sizeSource = std::move(source); }

    // Prepares and shows the window, then starts listening to its events.
    void init();

    // What a Qt event means for the size; `other` for everything that does not re-apply it.
    [[nodiscard]] static WindowEvent classify(const QEvent& event);
    void onWindowEvent(WindowEvent event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changeWindowSize();
    void applySize(QSize size);

    QPointer<QWidget> m_window;
    QString m_title;
    Scheduler m_scheduler;
    SizeSource m_sizeSource;
};

} // namespace app_size
