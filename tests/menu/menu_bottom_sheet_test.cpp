/*
 * Drives the menu sheet through its child widgets, as a user would with mouse and keyboard, and
 * checks which callbacks that sets off. The helper inputs() builds a sheet's settings with
 * callbacks that only count in a Counts object, and item() and itemNames() find the entries by
 * their accessible names. Each test makes its Counts first and the sheet after it, because the
 * callbacks hold a reference to the counts. The program has its own main, since widgets need a
 * QApplication.
 */
#include "menu/menu_bottom_sheet.h"
#include "pym_ui/pym_svg_image.h"
#include "support/keyboard_walk.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace menu {
namespace {

// What the sheet's callbacks have done so far. Two sheets may share one object, in which case the
// numbers add up over both.
struct Counts
{
    int closed = 0;
    int loggedOut = 0;
    int removed = 0;
    int changed = 0;
    std::vector<QUrl> opened;
};

// The callbacks capture counts by reference, so it must outlive the sheet built from the result.
MenuBottomSheet::Inputs inputs(Counts& counts, bool loggedIn, bool withLogout, const QString& help)
{
    MenuBottomSheet::Inputs in;
    in.isLoggedIn = loggedIn;
    in.helpUrl = help;
    in.texts = {QStringLiteral("Help"), QStringLiteral("Log out"), QStringLiteral("Settings"),
                QStringLiteral("Remove device")};
    // Without this the logout callback stays an empty function, which is the case of a host that
    // offers no logout action.
    if (withLogout)
        in.logout = [&counts] { ++counts.loggedOut; };
    in.removeDevice = [&counts] { ++counts.removed; };
    in.changePin = [&counts] { ++counts.changed; };
    in.close = [&counts] { ++counts.closed; };
    in.openUrl = [&counts](const QUrl& url) {
        counts.opened.push_back(url);
        // Tells the sheet that the address was opened.
        return true;
    };
    return in;
}

// The names come in the order in which findChildren meets the widgets, and the tests compare that
// order too.
std::vector<QString> itemNames(const MenuBottomSheet& sheet)
{
    std::vector<QString> names;
    // MenuItem has no meta-object of its own, so findChildren cannot tell it apart
    for (auto* widget : sheet.findChildren<QWidget*>())
        if (dynamic_cast<MenuItem*>(widget))
            names.push_back(widget->accessibleName());
    return names;
}

// Gives null if no entry has the name. The entry still belongs to the sheet, so the pointer must
// not be kept beyond it.
MenuItem* item(const MenuBottomSheet& sheet, const QString& name)
{
    for (auto* widget : sheet.findChildren<QWidget*>())
        if (auto* candidate = dynamic_cast<MenuItem*>(widget); candidate && candidate->accessibleName() == name)
            return candidate;
    return nullptr;
}

TEST(MenuBottomSheetTest, EntriesAndTheCloseButtonArePicturesNotTextCharacters)
{
    Counts counts;
    MenuBottomSheet sheet(inputs(counts, true, true, "https://help.example"));
    // Guards against a label that uses a lone character in place of an icon.
    for (auto* label : sheet.findChildren<QLabel*>())
        for (const char* character : {"?", "-", "*", "X", ">"})
            EXPECT_NE(label->text(), QString::fromLatin1(character));
    for (const QString name : {"Help", "Remove device", "Change Pin"}) {
        MenuItem* row = item(sheet, name);
        ASSERT_TRUE(row) << name.toStdString();
        const auto pictures = row->findChildren<pym_ui::PymSvgImage*>();
        ASSERT_EQ(pictures.size(), 2) << name.toStdString() << ": its picture and the forward chevron";
        for (const auto* picture : pictures)
            EXPECT_TRUE(picture->isValidPicture()) << name.toStdString();
    }
    pym_ui::PymIconButton* close = nullptr;
    for (auto* button : sheet.findChildren<pym_ui::PymIconButton*>())
        if (button->accessibleName() == "Close")
            close = button;
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isValidPicture());
    // The key goes to the button itself, so this also shows that Return sets it off without the
    // mouse.
    QTest::keyClick(close, Qt::Key_Return);
    EXPECT_EQ(counts.closed, 1);
}

TEST(MenuBottomSheetTest, ShowsTheEntriesOfTheSignInState)
{
    Counts counts;
    // A logout action is supplied here, yet the signed-out sheet must not show its button.
    MenuBottomSheet out(inputs(counts, false, true, "https://help.example"));
    EXPECT_EQ(itemNames(out), std::vector<QString>{QStringLiteral("Help")});
    EXPECT_TRUE(out.findChildren<QPushButton*>().empty()); // no logout button

    MenuBottomSheet in(inputs(counts, true, true, "https://help.example"));
    EXPECT_EQ(itemNames(in), (std::vector<QString>{"Help", "Remove device", "Change Pin"}));
    // The ellipsis holds the place until setVersion delivers the version and the build.
    EXPECT_EQ(in.versionText(), QStringLiteral("…"));
    in.setVersion("1.2.3", "42");
    EXPECT_EQ(in.versionText(), QStringLiteral("1.2.3 (42)"));
}

TEST(MenuBottomSheetTest, EntriesCloseTheSheetThenRunTheirAction)
{
    Counts counts;
    MenuBottomSheet sheet(inputs(counts, true, false, "not an address"));
    sheet.show();
    QTest::mouseClick(item(sheet, "Help"), Qt::LeftButton);
    EXPECT_TRUE(counts.opened.empty()); // an address that cannot be parsed: nothing
    EXPECT_EQ(counts.closed, 0);
    QTest::mouseClick(item(sheet, "Change Pin"), Qt::LeftButton);
    EXPECT_EQ(counts.closed, 1);
    EXPECT_EQ(counts.changed, 1);
    // Each entry that acts also closes: Change Pin makes the count 1, this one 2, and the logout
    // button below 3.
    QTest::mouseClick(item(sheet, "Remove device"), Qt::LeftButton);
    EXPECT_EQ(counts.removed, 1);
    sheet.findChildren<QPushButton*>().at(0)->click(); // no logout action: the button closes
    EXPECT_EQ(counts.closed, 3);
    EXPECT_EQ(counts.loggedOut, 0);

    MenuBottomSheet withHelp(inputs(counts, true, true, "https://help.example/faq"));
    withHelp.show();
    QTest::mouseClick(item(withHelp, "Help"), Qt::LeftButton);
    // Stops here if nothing was opened, since reading the first element of an empty vector is
    // undefined.
    ASSERT_EQ(counts.opened.size(), 1u);
    EXPECT_EQ(counts.opened[0], QUrl("https://help.example/faq"));
    withHelp.findChildren<QPushButton*>().at(0)->click();
    EXPECT_EQ(counts.loggedOut, 1);
}

// Every stop of Tab on the menu shows the keyboard with the kit's ring: "Close", each entry
// and the logout button.
TEST(MenuBottomSheetTest, EveryTabStopShowsTheKitsRing)
{
    Counts counts;
    MenuBottomSheet sheet(inputs(counts, true, true, "https://help.example"));
    test_support::showActive(sheet);
    QWidget* help = item(sheet, "Help");
    ASSERT_TRUE(help);
    // The walk starts from the Help entry and collects the widgets that Tab reaches.
    const QList<QWidget*> stops = test_support::tabWalk(sheet, help);
    EXPECT_EQ(stops.size(), 5) << "Close, three entries and Log out";
    EXPECT_EQ(test_support::tabStopFaults(sheet, help).join(QStringLiteral("; ")).toStdString(), "");
}

} // namespace
} // namespace menu

int main(int argc, char** argv)
{
    // Must exist before the first widget is made, and it outlives the tests because they run
    // inside main.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
