#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tray_icon {

// Where the tray icon comes from: a plain application asset beside the executable,
// not the encrypted archive.
struct IconConfig
{
    QString path = QStringLiteral("assets/app_icon/app_icon.ico");
};

// The tray icon with its tooltip, where the desktop has a tray; without one it does
// nothing. A left click on the icon brings the window to the front; other clicks do
// nothing and the icon has no menu.
class TrayWrapper : public QObject
{
    Q_OBJECT

public:
    TrayWrapper(QWidget& window, IconConfig icon, QString tooltip, QObject* parent = nullptr);

    // Shows the icon; false when the desktop has no tray or the icon file cannot be read.
    bool setupTraybar(const QString& assetRoot);
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    [[nodiscard]] QSystemTrayIcon* icon() const { return m_tray; }

    // The icon of an ".ico" file, every size it holds; null when unreadable. Images stored
    // as PNG (ours are) are read directly: the toolkit's ICO reader would first load every
    // image format plugin there is.
    [[nodiscard]] static QIcon loadIcon(const QString& path);
    // The PNG images of an ICO file's bytes; entries outside the bytes are skipped.
    [[nodiscard]] static QIcon iconFromIco(const QByteArray& ico);

    // Shows the window, restores it from the taskbar and gives it the focus.
    static void bringToFront(QWidget& window);

private:
    QPointer<QWidget> m_window;
    IconConfig m_icon;
    QString m_tooltip;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace tray_icon
