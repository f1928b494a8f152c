#pragma once

#include <QLabel>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace menu {

// The sheet's labels, localized by the host, in this order.
struct TextConfigModel
{
    QString help = QStringLiteral("Help");
    QString logout = QStringLiteral("Logout"); // also the dashboard's logout button, for a screen reader
    QString title = QStringLiteral("Settings");
    QString removeDevice = QStringLiteral("Remove device");
    QString changePin = QStringLiteral("Change Pin");
    QString close = QStringLiteral("Close"); // the header's close button, for a screen reader
    QString version = QStringLiteral("Version"); // the version line, for a screen reader
};

// One row of the sheet: icon, label and a forward arrow; a tap (or a double tap) runs
// the action once.
class MenuItem : public QWidget
{
public:
    // `picture`: SVG markup, drawn in the primary colour.
    MenuItem(const QString& label, const QByteArray& picture, std::function<void()> action, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_skipRelease = false;
};

// The settings menu: header with a close button, help, and for a signed-in user remove
// device, change PIN and logout; the application's version at the bottom. Every text
// and action comes from the host; the sheet closes itself through `close`.
class MenuBottomSheet : public QWidget
{
public:
    struct Inputs
    {
        bool isLoggedIn = false;
        std::function<void()> logout;
        QString helpUrl;
        TextConfigModel texts;
        std::function<void()> removeDevice;
        std::function<void()> changePin;
        // closes the sheet (the page stack's pop)
        std::function<void()> close;
        // the system's URL opener; true when it opened the address
        std::function<bool(const QUrl&)> openUrl;
    };

    explicit MenuBottomSheet(Inputs inputs, QWidget* parent = nullptr);

    // The running application's version and build, once known ("1.2.3 (42)").
    void setVersion(const QString& version, const QString& buildNumber);
    [[nodiscard]] QString versionText() const { return m_version->text(); }

private:
    void closeSheet();

    Inputs m_inputs;
    QLabel* m_version;
};

} // namespace menu
