#pragma once

#include <QColor>
#include <QWidget>

namespace network_connectivity_handler {

// Shown in place of the pages while the dashboard has no connection: a crossed-out
// wireless signal and the message, centred, without controls.
class NetworkDisconnectedView final : public QWidget
{
    Q_OBJECT

public:
    NetworkDisconnectedView(const QString& message, const QColor& primary, QWidget* parent = nullptr);
};

} // namespace network_connectivity_handler
