#include "pym_ui/browser_opener.h"

#include "support/widget_test.h"

#include <QDesktopServices>
#include <QObject>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop: records what each scheme's handler was asked to open.
class RecordingHandler : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(BrowserOpenerTest, HandsOnlyHttpsAddressesToTheDesktop)
{
    RecordingHandler handler;
    const QStringList schemes{"https", "http", "file", "smb", "corvane-x", "mailto"};
    for (const auto& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &handler, "open");

    EXPECT_TRUE(pym_ui::openInBrowser(QUrl(QStringLiteral("https://bank.example/notes?a=1"))));
    for (const char* refused : {"http://bank.example/notes", "file:///etc/passwd", "smb://host/share/setup.exe",
                                "corvane-x://run?cmd=x", "mailto:a@bank.example", "https://user:pw@bank.example/",
                                "https:///nohost", "/relative/notes", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(pym_ui::isBrowserAddress(QUrl(QString::fromLatin1(refused))));
        EXPECT_FALSE(pym_ui::openInBrowser(QUrl(QString::fromLatin1(refused))));
    }
    EXPECT_EQ(handler.opened, QList<QUrl>{QUrl(QStringLiteral("https://bank.example/notes?a=1"))});

    for (const auto& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace

#include "browser_opener_test.moc"
