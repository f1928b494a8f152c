#include "tray_icon/tray_wrapper.h"

#include <QDir>
#include <QIcon>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QImage>
#include <QPixmap>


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
    const QIcon icon = loadIcon(QDir(assetRoot).filePath(m_icon.path));
    if (icon.isNull())
        return false;
    m_tray = new QSystemTrayIcon(icon, this);
    m_tray->setToolTip(m_tooltip);
    connect(m_tray, &QSystemTrayIcon::activated, this, &TrayWrapper::onActivated);
    m_tray->show();
    return true;
}

QIcon TrayWrapper::iconFromIco(const QByteArray& ico)
{
    // ICONDIR: reserved (0), type (1 = icon), count; then one 16-byte entry per image
    // whose last two fields are the image's size and offset in the file
    const auto u16 = [&ico](qsizetype at) {
        return static_cast<quint16>(static_cast<quint8>(ico[at]) | static_cast<quint8>(ico[at + 1]) << 8);
    };
    const auto u32 = [&](qsizetype at) { return static_cast<quint32>(u16(at)) | static_cast<quint32>(u16(at + 2)) << 16; };
    QIcon icon;
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1)
        return icon;
    const int count = u16(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
        if (entry + 16 > ico.size())
            break;
        const quint32 size = u32(entry + 8);
        const quint32 offset = u32(entry + 12);
        if (offset > static_cast<quint64>(ico.size()) || size > static_cast<quint64>(ico.size()) - offset)
            continue;
        // PNG images decode without any image format plugin
        const QImage image = QImage::fromData(ico.mid(offset, size), "PNG");
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon TrayWrapper::loadIcon(const QString& path)
{
    // the same picture as SVG, where it is shipped beside the icon, draws without any
    // image format plugin at every size the desktop asks for
    const QString svg = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                        QStringLiteral(".svg");
    QSvgRenderer renderer(svg);
    if (renderer.isValid()) {
        QIcon icon;
        for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.end();
            icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QIcon icon = iconFromIco(file.readAll());
    if (icon.isNull())
        icon = QIcon(path); // an icon of bitmaps: the toolkit's own ICO reader
    return icon;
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
