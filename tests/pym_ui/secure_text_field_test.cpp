/*
 * Checks a PIN input that displays fillers while it keeps the typed characters in a list of its
 * own. Key presses, caret moves and selections go through the widget as a user's would, and the
 * list is then compared with what those edits should leave. Table cases pin down single edits, and
 * long random runs are compared with an ordinary QLineEdit. The wrapper's tests add the eye that
 * reveals the characters, the frame's focus colour and what a screen reader is told. Fields are
 * built anew for each case, while the clipboard is shared by the whole application.
 */
#include "pym_ui/palette.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_secure_text_field.h"
#include "pym_ui/secure_text_rule.h"
#include "support/widget_test.h"

#include <QAccessible>
#include <QClipboard>
#include <QRandomGenerator>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

using namespace pym_ui;

namespace {

using Step = std::function<void(PymSecureTextField&)>;

Step type(const char* text)
{
    // The step keeps the pointer, not a copy of the text, so pass string literals or something
    // that outlives the table. keyClicks presses and releases one key per character, so the field
    // sees one edit for each.
    return [text](PymSecureTextField& f) { QTest::keyClicks(&f, QString::fromUtf8(text)); };
}
Step key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [k, modifiers](PymSecureTextField& f) { QTest::keyClick(&f, k, modifiers); };
}
Step caretAt(int position)
{
    return [position](PymSecureTextField& f) { f.setCursorPosition(position); };
}
Step select(int start, int length)
{
    // With a positive length, QLineEdit leaves the caret at the end of the selection: select(1, 2)
    // on "1234" marks "23" with the caret at 3.
    return [start, length](PymSecureTextField& f) { f.setSelection(start, length); };
}
Step paste(const char* text)
{
    return [text](PymSecureTextField& f) {
        // The clipboard keeps this text after the step, so a later paste must set its own first.
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        QTest::keyClick(&f, Qt::Key_V, Qt::ControlModifier);
    };
}

// One row of the edit table: the steps run in order on a new, empty field.
struct Case
{
    const char* name;
    std::vector<Step> steps;
    const char* expected; // the real characters afterwards, joined
};

// Joining loses the borders between entries: a list of "12" and "3" looks like "1", "2", "3". The
// table test's size check against the shown text covers that.
QString joined(const QStringList& list)
{
    return list.join(QString());
}

} // namespace

TEST(SecureTextFieldTest, EveryEditReachesTheRealCharactersExactly)
{
    // Expected values are worked out by hand. For example, "123" with the caret at 1 and "9" typed
    // gives "1923", and "1234" with "23" selected and "x" typed gives "1x4". The last row types 26
    // letters and 10 digits, of which the first 32 stay: all the letters and "012345".
    const std::vector<Case> cases = {
        {"typing", {type("123")}, "123"},
        {"backspace at the end", {type("123"), key(Qt::Key_Backspace)}, "12"},
        {"backspace inside", {type("123"), caretAt(1), key(Qt::Key_Backspace)}, "23"},
        {"delete after the caret", {type("123"), caretAt(1), key(Qt::Key_Delete)}, "13"},
        {"typing inside", {type("123"), caretAt(1), type("9")}, "1923"},
        {"typing at the start", {type("123"), caretAt(0), type("0")}, "0123"},
        {"select all, backspace", {type("1234"), key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Backspace)}, ""},
        {"selection replaced by a character", {type("1234"), select(1, 2), type("x")}, "1x4"},
        {"selection deleted", {type("1234"), select(1, 2), key(Qt::Key_Delete)}, "14"},
        {"selection at the end backspaced", {type("1234"), select(2, 2), key(Qt::Key_Backspace)}, "12"},
        {"paste into an empty field is refused", {paste("abcd")}, ""},
        {"paste into two characters is refused", {type("12"), paste("abcd")}, "12"},
        {"paste over a selection is refused", {type("123"), select(0, 2), paste("ab")}, "123"},
        {"white space is dropped", {type("1 2\t3")}, "123"},
        {"a caret moved, then a selection backspaced",
         {type("12345"), caretAt(3), select(1, 2), key(Qt::Key_Backspace)}, "145"},
        {"nothing beyond 32 characters", {type("abcdefghijklmnopqrstuvwxyz0123456789")},
         "abcdefghijklmnopqrstuvwxyz012345"},
    };
    for (const Case& c : cases) {
        PymSecureTextField field(PymSecureTextField::kPinMaxLength, QStringLiteral("PIN"));
        field.show();
        for (const Step& step : c.steps)
            step(field);
        EXPECT_EQ(joined(field.characters()), QString::fromUtf8(c.expected)) << c.name;
        // the field always shows exactly one filler per real character
        EXPECT_EQ(field.text().size(), field.characters().size()) << c.name;
    }
}

TEST(SecureTextFieldTest, TheFieldShowsFreshFillersNeverTheCharacters)
{
    PymSecureTextField field(std::nullopt, QStringLiteral("PIN"));
    field.show();
    // Typing one letter throughout makes the check simple: a field that echoed its input would
    // show exactly twenty 'a's.
    QTest::keyClicks(&field, QStringLiteral("aaaaaaaaaaaaaaaaaaaa"));

    // twenty 'a's typed: twenty fillers that are not all 'a' (1 in 65^20 they would be)
    EXPECT_EQ(field.text().size(), 20);
    EXPECT_NE(field.text(), QString(20, QChar('a')));
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(joined(field.characters()), QString(20, QChar('a')));
}

TEST(SecureTextFieldTest, ChangesReportTheSameListAndAnEmptiedFieldEmptiesTheSecret)
{
    PymSecureTextField field(std::nullopt, QStringLiteral("PIN"));
    field.show();
    // Holds the addresses of the reported lists, not copies, so the test can tell one list from
    // equal ones. They may be read only while the field lives.
    std::vector<const QStringList*> seen;
    QObject::connect(&field, &PymSecureTextField::changed, [&](const QStringList& list) { seen.push_back(&list); });

    QTest::keyClicks(&field, QStringLiteral("123"));
    // Stops the test here if the count is wrong, since the lines below index up to seen[2].
    ASSERT_EQ(seen.size(), 3u);
    // Compares pointers: the first and third reports must refer to the same list object, not to
    // copies made for each change.
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(*seen[2], QStringList({"1", "2", "3"}));

    // This change comes from code and not from a key, so the characters must follow it without any
    // key event.
    field.setText(QString()); // the screen clears the field
    EXPECT_TRUE(field.characters().isEmpty());
}

TEST(SecureTextFieldTest, SubmitCarriesTheFillersNotTheSecret)
{
    PymSecureTextField field(std::nullopt, QStringLiteral("PIN"));
    field.show();
    QStringList submitted;
    QObject::connect(&field, &PymSecureTextField::submitted, [&](const QStringList& fillers) { submitted = fillers; });

    QTest::keyClicks(&field, QStringLiteral("987"));
    QTest::keyClick(&field, Qt::Key_Return);

    EXPECT_EQ(submitted.size(), 3);
    // The fillers are compared with the text shown after Enter, so submitting must also leave the
    // displayed fillers as they were.
    EXPECT_EQ(submitted.join(QString()), field.text());
}

TEST(SecureTextFieldTest, DeducingTheEditFromTheFieldsStates)
{
    struct EditCase
    {
        const char* name;
        // Reads in order as the text, the caret, the selection's start and its length; -1 and 0
        // stand for no selection.
        SecureFieldSnapshot before;
        const char* after;
        int afterCursor;
        std::optional<SecureEdit> expected;
    };
    // The texts alone do not settle the edit. In "aaa" to "aaaa" only the caret, going from 1 to
    // 2, places the new letter at index 1. Backspace and delete both turn "abc" into "ac" with the
    // caret at 1, and differ only in where it stood before, yet both remove index 1. In the last
    // row the caret was at the end with nothing selected, so no single edit there gives "xbc", and
    // the answer is empty.
    const std::vector<EditCase> cases = {
        {"insert at the caret", {"aaa", 1, -1, 0}, "aaaa", 2, SecureEdit{1, 0, "a"}},
        {"backspace", {"abc", 2, -1, 0}, "ac", 1, SecureEdit{1, 1, ""}},
        {"delete", {"abc", 1, -1, 0}, "ac", 1, SecureEdit{1, 1, ""}},
        {"selection replaced", {"abcd", 3, 1, 2}, "axd", 2, SecureEdit{1, 2, "x"}},
        {"texts that do not fit the caret", {"abc", 3, -1, 0}, "xbc", 1, std::nullopt},
    };
    for (const EditCase& c : cases) {
        const auto edit = deduceSecureEdit(c.before, QString::fromUtf8(c.after), c.afterCursor);
        // Both sides must agree on having a value; with the skip below, this keeps the later reads
        // from touching an empty optional.
        ASSERT_EQ(edit.has_value(), c.expected.has_value()) << c.name;
        if (!edit)
            continue;
        EXPECT_EQ(edit->start, c.expected->start) << c.name;
        EXPECT_EQ(edit->removed, c.expected->removed) << c.name;
        EXPECT_EQ(edit->inserted, c.expected->inserted) << c.name;
    }
}

TEST(SecureTextFieldWrapperTest, HeldBackspaceDeletesOneCharacterAndArrowsDoNotMoveTheCaret)
{
    PymSecureTextFieldWrapper wrapper("<svg/>", "<svg/>", QStringLiteral("PIN"));
    wrapper.show();
    PymSecureTextField* field = wrapper.field();
    QTest::keyClicks(field, QStringLiteral("1234"));

    QTest::keyPress(field, Qt::Key_Backspace);
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an auto-repeat, which is what sets a held key apart
        // from new presses. If the three repeats also deleted, "1234" would end up empty instead
        // of "123".
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(field, &repeat);
    }
    QTest::keyRelease(field, Qt::Key_Backspace);
    EXPECT_EQ(joined(wrapper.characters()), QStringLiteral("123"));

    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Left);
    // Had the two Left presses moved the caret from 3 to 1, the "9" would give "1923"; "1239"
    // shows it stayed at the end.
    QTest::keyClicks(field, QStringLiteral("9"));
    EXPECT_EQ(joined(wrapper.characters()), QStringLiteral("1239"));
}

TEST(SecureTextFieldWrapperTest, TheEyeShowsOnlyWithTextAndRevealsTheCharactersOverTheField)
{
    PymSecureTextFieldWrapper wrapper("<svg/>", "<svg/>", QStringLiteral("PIN"));
    wrapper.show();
    EXPECT_FALSE(wrapper.isEyeVisible());

    QTest::keyClicks(wrapper.field(), QStringLiteral("12"));
    EXPECT_TRUE(wrapper.isEyeVisible());

    wrapper.toggleTextShown();
    EXPECT_TRUE(wrapper.isTextShown());
    // The revealed characters are looked for in the wrapper's child labels, because the field's
    // own text must go on holding fillers.
    const auto labels = wrapper.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "12"; }));
    EXPECT_NE(wrapper.field()->text(), QStringLiteral("12")) << "the field itself still holds fillers";

    // Clearing must also leave the shown state, not just empty the field.
    wrapper.clearSecret();
    EXPECT_FALSE(wrapper.isEyeVisible());
    EXPECT_FALSE(wrapper.isTextShown());
}

// The clear characters lie over the field, which keeps working below them: hiding them again
// uncovers nothing new, and under the application's press guard the field sends its PIN by
// Enter at once, as before they were shown.
TEST(SecureTextFieldWrapperTest, HidingTheShownPinLeavesTheFieldTakingEnterAtOnce)
{
    std::chrono::milliseconds now{1000};
    // The guard reads the clock by reference, so `now` is declared first and outlives it. It is in
    // force before the wrapper is shown, and so sees that too.
    const PressGuard guard([&] { return now; });
    PymSecureTextFieldWrapper wrapper("<svg/>", "<svg/>", QStringLiteral("PIN"));
    wrapper.show();
    QTest::keyClicks(wrapper.field(), QStringLiteral("1234"));
    now += std::chrono::seconds(1);
    QSignalSpy submitted(&wrapper, &PymSecureTextFieldWrapper::submitted);
    wrapper.toggleTextShown();
    now += std::chrono::seconds(1);
    wrapper.toggleTextShown();
    ASSERT_FALSE(wrapper.isTextShown());
    // The clock has not moved since the characters were hidden, so Enter arrives at that very
    // moment, the hardest case for a guard that holds back early presses.
    QTest::keyClick(wrapper.field(), Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1) << "Enter just after the PIN was hidden again sent nothing";
}

TEST(SecureTextFieldTest, ScreenReadersSeeProtectedTextAndNoCharacter)
{
    PymSecureTextFieldWrapper wrapper("<svg/>", "<svg/>", QStringLiteral("PIN"));
    wrapper.show();
    QTest::keyClicks(wrapper.field(), QStringLiteral("4711"));
    // Reveals the characters first, so that a label really holds "4711" while the accessible texts
    // are read.
    wrapper.toggleTextShown();

    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(wrapper.field());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->state().passwordEdit);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("PIN"));
    EXPECT_FALSE(field->text(QAccessible::Value).contains(QStringLiteral("4711")));
    for (QLabel* label : wrapper.findChildren<QLabel*>()) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(shown, nullptr);
        // Qt takes a label's accessible name from its text unless another is set, so the label
        // with the clear characters would otherwise read them out.
        EXPECT_FALSE(shown->text(QAccessible::Name).contains(QStringLiteral("4711")));
    }
}

TEST(SecureTextFieldTest, RandomEditSequencesKeepTheSameCharactersAsAPlainField)
{
    // The plain field is the model: the same keys and selections on a field that holds the
    // real characters must leave exactly the characters the secure field keeps.
    QRandomGenerator random(20261214);
    // The generator's seed is fixed, so all 150 sequences of 40 steps repeat from run to run and a
    // failure can be reproduced.
    for (int sequence = 0; sequence < 150; ++sequence) {
        PymSecureTextField secure(PymSecureTextField::kPinMaxLength, QStringLiteral("PIN"));
        QLineEdit plain;
        plain.setMaxLength(PymSecureTextField::kPinMaxLength);
        secure.show();
        plain.show();
        QStringList steps;
        for (int step = 0; step < 40; ++step) {
            const int length = static_cast<int>(plain.text().size());
            // Typing has two of the seven values, against one each for backspace and delete, so
            // that the text tends to grow.
            switch (random.bounded(7)) {
            case 0:
            case 1: {
                // Indexes 0 to 5 cover the six characters and never reach the literal's
                // terminating null.
                const QString c(QChar::fromLatin1("ab9Z0x"[random.bounded(6)]));
                QTest::keyClicks(&secure, c);
                QTest::keyClicks(&plain, c);
                steps << "type " + c;
                break;
            }
            case 2:
                QTest::keyClick(&secure, Qt::Key_Backspace);
                QTest::keyClick(&plain, Qt::Key_Backspace);
                steps << "backspace";
                break;
            case 3:
                QTest::keyClick(&secure, Qt::Key_Delete);
                QTest::keyClick(&plain, Qt::Key_Delete);
                steps << "delete";
                break;
            case 4: {
                // There is one more caret position than characters: with 4 characters it ranges
                // from 0 to 4, the last being after the end.
                const int at = length ? random.bounded(length + 1) : 0;
                secure.setCursorPosition(at);
                plain.setCursorPosition(at);
                steps << QStringLiteral("caret %1").arg(at);
                break;
            }
            case 5: {
                // Leaves only the switch, so the comparison below still runs; bounded() needs a
                // range above zero.
                if (length == 0)
                    break;
                const int start = random.bounded(length);
                // Keeps the selection inside the text: with length 5 and start 3, the count is 1
                // or 2.
                const int count = 1 + random.bounded(length - start);
                secure.setSelection(start, count);
                plain.setSelection(start, count);
                steps << QStringLiteral("select %1+%2").arg(start).arg(count);
                break;
            }
            case 6:
                // Extends the selection leftwards, which leaves the caret at its start, whereas
                // setSelection above leaves it at the end.
                QTest::keyClick(&secure, Qt::Key_Left, Qt::ShiftModifier);
                QTest::keyClick(&plain, Qt::Key_Left, Qt::ShiftModifier);
                steps << "shift+left";
                break;
            }
            // Compared after each step, so a failure lists the steps up to the first difference.
            ASSERT_EQ(secure.characters().join(QString()), plain.text()) << steps.join(", ").toStdString();
            ASSERT_EQ(secure.text().size(), plain.text().size());
        }
    }
}

// The secure field shows the keyboard as the other fields do: its frame's border turns from
// the field border's grey to the primary colour while its field has the keyboard, however it
// came (Tab from the field before it, a click), and back when the keyboard leaves.
TEST(SecureTextFieldWrapperTest, TheFrameShowsWhenItsFieldHasTheKeyboard)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* wrapper = new PymSecureTextFieldWrapper("<svg/>", "<svg/>", QStringLiteral("PIN"));
    layout->addWidget(before);
    layout->addWidget(wrapper);
    window.resize(300, 200);
    window.show();
    // A widget gets the keyboard only in an active window, so the focus checks below depend on
    // this.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto border = [wrapper] {
        // Paints the wrapper afresh on each call and samples the left edge at half height, on the
        // border and away from the corners.
        return wrapper->grab().toImage().pixelColor(0, wrapper->height() / 2);
    };
    before->setFocus(Qt::OtherFocusReason);
    const QColor idle = border();
    // Without a difference here, the later match with the primary colour would prove nothing.
    EXPECT_NE(idle.rgb(), palette::kPrimary.rgb()) << "an idle field looks focused";
    QTest::keyClick(before, Qt::Key_Tab);
    // Focus must have landed on the inner field, not on the wrapper, before the colour means
    // anything.
    ASSERT_EQ(QApplication::focusWidget(), wrapper->field());
    EXPECT_EQ(border().rgb(), palette::kPrimary.rgb());
    QTest::keyClick(wrapper->field(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), before);
    // Compared with the earlier sample, so the border must return to exactly the colour it had.
    EXPECT_EQ(border().rgb(), idle.rgb());
}
