#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace network_connectivity_handler {

// Shown in place of the pages while the dashboard has no connection: a crossed-out
// wireless signal and the message, centred, and the way on that the host gives (the
// connection may not come back while the user waits).
class NetworkDisconnectedView final : public QWidget
{
    Q_OBJECT

public:
    NetworkDisconnectedView(const QString& message, const QColor& primary, QWidget* parent = nullptr);

    // Adds the one button under the message, which runs `action` when pressed and takes the
    // keyboard that the view is given.
    void setAction(const QString& label, std::function<void()> action);

private:
    QVBoxLayout* m_layout;
    QColor m_primary;
};

} // namespace network_connectivity_handler
