/*
 * Checks which addresses are handed to the desktop and how the caller learns that no browser could
 * be opened. An opener set with setDesktopOpener stands in for the system: it returns whether the
 * request was made and may call the failure callback later. The last test uses programOpener with
 * real programs, so there the answer arrives through the event loop.
 */
#include "pym_ui/browser_opener.h"

#include "support/widget_test.h"
#include "support/patience.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Puts an opener in place for one test and the system's back afterwards.
class BrowserOpenerTest : public ::testing::Test
{
protected:
    // The opener is shared by the whole process. An empty function restores the default, and the
    // destructor does so even when an ASSERT ends the test early.
    ~BrowserOpenerTest() override { pym_ui::setDesktopOpener({}); }
};

TEST_F(BrowserOpenerTest, HandsOnlyHttpsAddressesToTheDesktop)
{
    QList<QUrl> opened;
    pym_ui::setDesktopOpener([&opened](const QUrl& url, const std::function<void()>&) {
        opened.append(url);
        return true;
    });

    EXPECT_TRUE(pym_ui::openInBrowser(QUrl(QStringLiteral("https://bank.example/notes?a=1"))));
    // Besides other schemes, the list has https addresses with a user name and password or without
    // a host, a relative path and an empty address.
    for (const char* refused : {"http://bank.example/notes", "file:///etc/passwd", "smb://host/share/setup.exe",
                                "corvane-x://run?cmd=x", "mailto:a@bank.example", "https://user:pw@bank.example/",
                                "https:///nohost", "/relative/notes", ""}) {
        SCOPED_TRACE(refused);
        bool offered = false;
        EXPECT_FALSE(pym_ui::isBrowserAddress(QUrl(QString::fromLatin1(refused))));
        EXPECT_FALSE(pym_ui::openInBrowser(QUrl(QString::fromLatin1(refused)), [&offered] { offered = true; }));
        EXPECT_FALSE(offered) << "a refused address is never offered";
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://bank.example/notes?a=1"))});
}

TEST_F(BrowserOpenerTest, WhenTheDesktopFindsNoBrowserTheCallerHearsOfItOnce)
{
    // the desktop's answer comes after the call, or the request cannot be made at all
    std::function<void()> reportLater;
    // Captured by reference, so changing it later switches the same opener to refusing requests.
    bool made = true;
    pym_ui::setDesktopOpener([&](const QUrl&, std::function<void()> failed) {
        reportLater = std::move(failed);
        return made;
    });
    const QUrl address(QStringLiteral("https://bank.example/help"));
    int told = 0;
    EXPECT_TRUE(pym_ui::openInBrowser(address, [&told] { ++told; }));
    EXPECT_EQ(told, 0);
    reportLater();
    EXPECT_EQ(told, 1);

    made = false;
    // With no request made, the callback runs before the call returns, which takes the count from
    // 1 to 2.
    EXPECT_FALSE(pym_ui::openInBrowser(address, [&told] { ++told; }));
    EXPECT_EQ(told, 2);
}

TEST_F(BrowserOpenerTest, TheDesktopsOpenerIsReadByItsExitStatus)
{
    // stand-ins for xdg-open: one that finds no browser (it ends with 3, as xdg-open does),
    // one that is not there
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString noBrowser = dir.filePath(QStringLiteral("no-browser"));
    QFile script(noBrowser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    // Closing writes out the buffered text before the script is run.
    script.close();
    // The shell has to read the script as well, so execute permission alone would not do.
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    const QUrl address(QStringLiteral("https://bank.example/help"));
    int told = 0;
    pym_ui::setDesktopOpener(pym_ui::programOpener(noBrowser));
    // True only means that the program started; its exit status 3 comes later, hence the wait on
    // the next line.
    EXPECT_TRUE(pym_ui::openInBrowser(address, [&told] { ++told; }));
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, test_support::kWaitLimit);

    pym_ui::setDesktopOpener(pym_ui::programOpener(dir.filePath(QStringLiteral("missing"))));
    // A program that cannot be started is known at once, so no waiting is needed.
    EXPECT_FALSE(pym_ui::openInBrowser(address, [&told] { ++told; }));
    EXPECT_EQ(told, 2);
}

} // namespace
