/*
 * Exercises the PIN field, the password field and the user name dropdown as live widgets, through
 * key presses, clicks and their own methods. Signals are caught in local variables and compared
 * with what the widget shows. Tests that depend on focus first make their window active, because a
 * widget in an inactive window does not report focus. Time is driven by a manual clock, so the 300
 * ms delay is checked to the millisecond without waiting.
 */
#include "pym_ui/pym_input_fields.h"
#include "pym_ui/pym_pin_code_field.h"
#include "pym_ui/pym_username_dropdown.h"
#include "bloc/manual_clock.h"
#include "support/keyboard_walk.h"
#include "support/widget_test.h"

#include <QFrame>
#include <QScrollArea>
#include <QTest>

using namespace pym_ui;
using namespace std::chrono_literals;

TEST(PinCodeFieldTest, TakesOnlyLettersAndDigitsUpToSix)
{
    PymPinCodeField field(QStringLiteral("Code"));
    field.show();
    QString last;
    QObject::connect(&field, &PymPinCodeField::changed, [&](const QString& text) { last = text; });

    // The hyphen is dropped while the letters around it stay, with their case unchanged.
    QTest::keyClicks(field.lineEdit(), QStringLiteral("a1-B"));
    EXPECT_EQ(field.text(), QStringLiteral("a1B"));
    EXPECT_EQ(last, QStringLiteral("a1B"));

    // Separators must go before the text is cut to six: cutting " 12-34 56 78" first would leave
    // only 1234.
    field.setText(QStringLiteral(" 12-34 56 78")); // a pasted code with separators
    EXPECT_EQ(field.text(), QStringLiteral("123456"));
}

TEST(PinCodeFieldTest, TheSixthCharacterHandsTheFocusAwayAndBackAfter300Ms)
{
    QWidget window;
    bloc::ManualClock clock;
    auto* field = new PymPinCodeField(QStringLiteral("Code"), nullptr, &window);
    // Has to be set before the sixth character is typed, so that the delay runs on the manual
    // clock.
    field->setScheduler(clock.scheduler());
    window.show();
    QApplication::setActiveWindow(&window);
    field->lineEdit()->setFocus();
    ASSERT_TRUE(field->lineEdit()->hasFocus());

    QTest::keyClicks(field->lineEdit(), QStringLiteral("12345"));
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("6"));
    EXPECT_FALSE(field->lineEdit()->hasFocus());

    // One millisecond short of the delay; the next step reaches exactly 300.
    clock.advance(299ms);
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    clock.advance(1ms);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
}

TEST(PinCodeFieldTest, OnlyTheCellsAreDrawnNoCaretOfTheEditUnderThem)
{
    QWidget window;
    window.resize(432, 300);
    auto* field = new PymPinCodeField(QStringLiteral("Code"), nullptr, &window);
    // The pixel limits below hold for this width only, so change them together.
    field->setGeometry(0, 0, 432, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    // A line edit draws its caret only while it has the focus; without this the test would pass
    // whatever the field does.
    field->lineEdit()->setFocus();
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    QApplication::processEvents();

    // the edit under the cells would draw its caret at its left edge, outside every cell;
    // only the panel's colour may be there (its rounded corners aside)
    const QImage image = field->grab().toImage();
    // The reference colour is taken from the middle near the top edge, above the cells.
    const QColor panel = image.pixelColor(image.width() / 2, 8);
    const int firstCell = 35; // the first cell starts further right at this width
    // The margins of 2 and 12 pixels leave out the border and the rounded corners.
    for (int x = 2; x < firstCell; ++x)
        for (int y = 12; y < image.height() - 12; ++y)
            ASSERT_EQ(image.pixelColor(x, y), panel) << "at " << x << "," << y;
}

TEST(PasswordInputFieldTest, TheEyeFollowsTheTrimmedTextAndSwitchesTheEchoMode)
{
    PymPasswordInputField field("<svg/>", "<svg/>", TextInputOptions{QStringLiteral("Activation code")});
    field.show();
    EXPECT_FALSE(field.isEyeVisible());

    // Spaces alone count as empty, so there is nothing for the eye to reveal.
    field.lineEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(field.isEyeVisible());
    // The spaces around the digits do not matter to the eye, since something is left after
    // trimming.
    field.lineEdit()->setText(QStringLiteral(" 12 "));
    EXPECT_TRUE(field.isEyeVisible());
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);

    field.toggleObscure();
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Normal);
    // Clearing from code has to hide the eye too, not only deletion by the user.
    field.lineEdit()->clear(); // the screen clears it
    EXPECT_FALSE(field.isEyeVisible());
}

TEST(PasswordInputFieldTest, ChangedReportsTheTextShownWhenTheScreenRewritesAnEdit)
{
    PymPasswordInputField field("<svg/>", "<svg/>", TextInputOptions{QStringLiteral("Activation code")});
    field.show();
    QLineEdit* edit = field.lineEdit();
    // the screen's rule, as the activation page keeps its code: no white space
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
        QString kept = typed;
        kept.remove(QLatin1Char(' '));
        // setText emits textChanged but not textEdited, so this handler does not call itself
        // again.
        if (kept != typed)
            edit->setText(kept);
    });
    QStringList reported;
    QObject::connect(&field, &PymPasswordInputField::changed, [&](const QString& text) { reported.append(text); });
    edit->setFocus();
    // After the third key the edit briefly holds "12 " and the handler above turns it back into
    // "12". The field must not report the text in between.
    QTest::keyClicks(edit, QStringLiteral("12 3"));
    EXPECT_EQ(field.text(), QStringLiteral("123"));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), QStringLiteral("123"));
    EXPECT_FALSE(reported.contains(QStringLiteral("12 "))) << reported.join('|').toStdString();
}

TEST(UsernameDropdownTest, TheListScrollsFromFourUsersAndAChoiceClosesAndMarksIt)
{
    QWidget window;
    window.resize(432, 750);
    // The window owns the dropdown through its parent pointer and deletes it.
    auto* dropdown = new PymUsernameDropdown({"anna", "ben", "cara"}, "anna", "<svg/>", {"Add user", "<svg/>"},
                                             {"Edit users", "<svg/>"}, Qt::black, &window);
    window.show();
    EXPECT_FALSE(dropdown->listScrolls());

    QString chosen;
    QObject::connect(dropdown, &PymUsernameDropdown::userSelected, [&](const QString& name) { chosen = name; });
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->isOpen());
    ASSERT_NE(dropdown->list(), nullptr);
    // As a child of the window, the list can reach beyond the dropdown's own small rectangle
    // without being clipped.
    EXPECT_EQ(dropdown->list()->parentWidget(), &window) << "the list lies in the window's top layer";

    dropdown->chooseUser("ben");
    EXPECT_EQ(chosen, QStringLiteral("ben"));
    EXPECT_EQ(dropdown->selected(), QStringLiteral("ben"));
    EXPECT_FALSE(dropdown->isOpen());

    // Opened again because the choice closed the list; the mark is looked for in the list as shown
    // after the choice.
    dropdown->setOpen(true);
    const auto marks = dropdown->list()->findChildren<QWidget*>();
    // Exactly one mark: the former choice must have lost its own.
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](QWidget* w) { return w->accessibleName() == "selected"; }), 1);

    // Four users are the first number that scrolls; the three above still fit.
    PymUsernameDropdown four({"a", "b", "c", "d"}, "a", "<svg/>", {"x", "<svg/>"}, {"y", "<svg/>"}, Qt::black);
    EXPECT_TRUE(four.listScrolls());
}

TEST(UsernameDropdownTest, AnActionRowReportsItsNumberAndCloses)
{
    QWidget window;
    window.resize(432, 750);
    auto* dropdown = new PymUsernameDropdown({"anna"}, "anna", "<svg/>", {"Add user", "<svg/>"},
                                             {"Edit users", "<svg/>"}, Qt::black, &window);
    window.show();
    // Starts at a value other than the expected 1, so a signal that never comes fails the test.
    int action = -1;
    QObject::connect(dropdown, &PymUsernameDropdown::actionChosen, [&](int n) { action = n; });

    dropdown->setOpen(true);
    dropdown->chooseAction(1);

    EXPECT_EQ(action, 1);
    EXPECT_FALSE(dropdown->isOpen());
}

TEST(UsernameDropdownTest, TabShowsTheKitsRingOnTheClosedPicker)
{
    QWidget window;
    auto* dropdown = new PymUsernameDropdown({"anna", "ben"}, "anna", "<svg/>", {"Add user", "<svg/>"},
                                             {"Edit users", "<svg/>"}, Qt::black, &window);
    // No layout places the dropdown in this bare window, so it gets its size and position by hand.
    dropdown->setGeometry(16, 40, 400, 40);
    test_support::showActive(window);
    EXPECT_TRUE(test_support::showsKitRing(window, *dropdown));
    // An empty text means that no fault was found; otherwise the text appears in the failure
    // message.
    EXPECT_EQ(test_support::tabStopFault(window, *dropdown).toStdString(), "");
}
