#include "tray_icon/tray_wrapper.h"

#include <QDir>
#include <QIcon>

namespace tray_icon {

TrayWrapper::TrayWrapper(QWidget& window, IconConfig icon, QString tooltip, QObject* parent)
    : QObject(parent)
    , m_window(&window)
    , m_icon(std::move(icon))
    , m_tooltip(std::move(tooltip))
{
}

bool TrayWrapper::setupTraybar(const QString& assetRoot)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    const QIcon icon(QDir(assetRoot).filePath(m_icon.path));
    if (icon.isNull())
        return false;
    m_tray = new QSystemTrayIcon(icon, this);
    m_tray->setToolTip(m_tooltip);
    connect(m_tray, &QSystemTrayIcon::activated, this, &TrayWrapper::onActivated);
    m_tray->show();
    return true;
}

void TrayWrapper::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger && m_window)
        bringToFront(*m_window);
}

void TrayWrapper::bringToFront(QWidget& window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace tray_icon
