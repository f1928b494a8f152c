#include "app/features/popup/address_popup.h"
#include "app/features/popup/popup_bloc.h"
#include "app/features/popup/popup_service.h"
#include "app/features/popup/popup_widgets.h"
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_text.h"
#include "support/keyboard_walk.h"
#include "support/widget_test.h"

#include <QClipboard>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

using namespace app;

namespace {

class PopupTest : public ::testing::Test
{
protected:
    PopupTest()
    {
        navigator.setAnimationsEnabled(false);
        navigator.resize(432, 750);
        Route page;
        page.name = QStringLiteral("LoginRoute");
        page.build = [] { return new QWidget; };
        navigator.push(page);
        navigator.show();
        service.listenTo(bloc, &navigator);
    }

    QList<PopupButton*> buttons() const { return navigator.topWidget()->findChildren<PopupButton*>(); }
    QStringList labels() const
    {
        QStringList list;
        for (PopupButton* b : buttons())
            list.append(b->text());
        return list;
    }

    Navigator navigator;
    PopupService service{navigator, QColor(0x14, 0x4B, 0x3C)};
    PopupBloc bloc;
    QStringList log;
};

} // namespace

TEST_F(PopupTest, EqualPopupsOpenOneEachOverThePage)
{
    bloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", {}});
    bloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", {}});

    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "SingleButtonPopup", "SingleButtonPopup"}));
    EXPECT_EQ(labels(), QStringList({"OK"}));
}

// Each button of a popup shows the keyboard with the kit's ring, as every button does.
TEST_F(PopupTest, EveryButtonOfAPopupShowsTheKeyboardWithTheKitsRing)
{
    test_support::showActive(navigator);
    bloc.add(ShowTripleButtonPopupEvent{"Update", "A new version", {}, "Update now", {}, "Later", {}, "Information"});
    QApplication::processEvents();
    ASSERT_EQ(buttons().size(), 3);
    for (PopupButton* button : buttons())
        EXPECT_TRUE(test_support::showsKitRing(navigator, *button)) << button->text().toStdString();
}

// The single-button popup opens with the keyboard on its OK, which shows it with the kit's ring
// as every button does; the keys keep the popup's rules wherever they come from: Enter answers
// it once, a held key does nothing.
TEST_F(PopupTest, TheSingleButtonPopupOpensWithTheKeyboardOnItsOkShownWithTheKitsRing)
{
    test_support::showActive(navigator);
    bloc.add(ShowSingleButtonPopupEvent{"", "No connection", [this] { log << "action"; }});
    QApplication::processEvents();
    ASSERT_EQ(buttons().size(), 1);
    PopupButton* ok = buttons().first();
    EXPECT_EQ(QApplication::focusWidget(), ok);
    EXPECT_TRUE(test_support::showsKitRing(navigator, *ok));
    ok->setFocus(Qt::OtherFocusReason); // where it was before the look at its ring

    QTest::keyPress(navigator.windowHandle(), Qt::Key_Return); // through the window, as keys come
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &held);
    QTest::keyRelease(navigator.windowHandle(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(log, QStringList({"action"})) << "Enter answers once; a held one nothing";
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("LoginRoute"));
}

TEST_F(PopupTest, TheSingleButtonPopupClosesThenRunsItsActionByButtonEnterOrEscape)
{
    const PopupAction action = [this] { log << navigator.currentRouteName(); };
    struct Case
    {
        const char* name;
        std::function<void()> answer;
    };
    const std::vector<Case> cases = {
        {"the button", [this] { QTest::mouseClick(buttons().first(), Qt::LeftButton); }},
        {"Enter", [this] { QTest::keyClick(navigator.topWidget(), Qt::Key_Return); }},
        {"Escape", [this] { navigator.handleEscape(); }},
    };
    for (const Case& c : cases) {
        log.clear();
        bloc.add(ShowSingleButtonPopupEvent{"Error", "Try again", action});
        c.answer();
        EXPECT_EQ(log, QStringList({"LoginRoute"})) << c.name << ": closed first, then the action, once";
        EXPECT_EQ(navigator.depth(), 1) << c.name;
    }
}

// One rule for the Enter keys on every popup: Return and the keypad's Enter press the button
// that has the keyboard when the popup opens (the one-button popup's OK, which closes it and then
// runs its action; the first button of a question, its way out), once; a held key, whose
// repeats reach the popup, presses nothing.
TEST_F(PopupTest, ReturnAndTheKeypadEnterPressTheDefaultButtonOfEveryPopupAndHeldKeysNothing)
{
    test_support::showActive(navigator);
    const struct
    {
        const char* popup;
        std::function<void()> open;
        QString route;       // the popup's route
        QStringList pressed; // what the default button does
        bool closes;         // the default button closes the popup
    } popups[] = {
        {"one button",
         [this] { bloc.add(ShowSingleButtonPopupEvent{"Login failed", "Contact support", [this] { log << "ok"; }}); },
         QStringLiteral("SingleButtonPopup"), {"ok"}, true},
        {"two buttons",
         [this] {
             bloc.add(ShowDoubleButtonPopupEvent{"Remove account", "Sure?", [this] { log << "yes"; }, "Remove",
                                                 [this] { log << "no"; }, "Cancel"});
         },
         QStringLiteral("DoubleButtonPopup"), {"no"}, true},
        {"three buttons",
         [this] {
             bloc.add(ShowTripleButtonPopupEvent{"Update", "A new version", [this] { log << "now"; }, "Update now",
                                                 [this] { log << "later"; }, "Later", [this] { log << "info"; },
                                                 "Information"});
         },
         QStringLiteral("TripleButtonPopup"), {"later"}, false},
    };
    for (const auto& p : popups) {
        for (const auto& k : test_support::kEnterKeys) {
            SCOPED_TRACE(std::string(p.popup) + ", " + k.name);
            while (navigator.depth() > 1)
                navigator.pop();
            log.clear();
            p.open();
            QApplication::processEvents();
            ASSERT_EQ(navigator.currentRouteName(), p.route);

            QKeyEvent held(QEvent::KeyPress, k.key, k.modifiers, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &held);
            QApplication::processEvents();
            EXPECT_TRUE(log.isEmpty()) << "a held key pressed a button";
            EXPECT_EQ(navigator.currentRouteName(), p.route);

            QTest::keyClick(navigator.windowHandle(), k.key, k.modifiers); // through the window, as keys come
            QApplication::processEvents();
            EXPECT_EQ(log, p.pressed);
            EXPECT_EQ(navigator.currentRouteName(), p.closes ? QStringLiteral("LoginRoute") : p.route);
        }
    }
}

// A key held down over a popup answers it once and goes nowhere after: once the popup has closed
// on the key's press, the key's repeats (each a release and a press marked as repeats, as the
// window system sends them) and its release reach nothing of the page below, whose field has the
// keyboard again, nor does a shortcut of the page take them. The next press, once the key is up,
// works as always.
TEST_F(PopupTest, AKeyHeldOverAPopupThatClosedOnItsPressReachesNothingBelowUntilReleased)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    auto* page = navigator.currentPage();
    auto* field = new QLineEdit(page);
    int sent = 0;
    int releases = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++sent; });
    struct CountReleases : QObject
    {
        int& count;
        explicit CountReleases(int& counter) : count(counter) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyRelease)
                ++count;
            return false;
        }
    } counter(releases);
    field->installEventFilter(&counter);
    int shortcuts = 0;
    auto* shortcut = new QShortcut(page); // the page's, on the key held: on once the popup has gone
    shortcut->setEnabled(false);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    field->show();
    test_support::showActive(navigator);
    const struct
    {
        const char* popup;
        std::function<void()> open;
    } popups[] = {
        {"one button", [this] { bloc.add(ShowSingleButtonPopupEvent{"Login failed", "Contact support", {}}); }},
        {"two buttons",
         [this] { bloc.add(ShowDoubleButtonPopupEvent{"Remove account", "Sure?", {}, "Remove", {}, "Cancel"}); }},
        {"three buttons, closed by its action",
         [this] {
             bloc.add(ShowTripleButtonPopupEvent{"Update", "A new version", {}, "Update now",
                                                 [this] { navigator.pop(); }, "Later", {}, ""});
         }},
    };
    for (const auto& p : popups) {
        for (const auto& k : test_support::kEnterKeys) {
            SCOPED_TRACE(std::string(p.popup) + ", " + k.name);
            QWindow* window = navigator.windowHandle();
            const QString text = QStringLiteral("\r");
            shortcut->setKey(QKeySequence(k.key | k.modifiers));
            field->setFocus();
            p.open();
            QApplication::processEvents();
            ASSERT_NE(navigator.currentRouteName(), QStringLiteral("LoginRoute"));
            now += std::chrono::seconds(1); // the user reads it
            sent = releases = shortcuts = 0;

            qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text);
            ASSERT_EQ(navigator.currentRouteName(), QStringLiteral("LoginRoute")) << "the popup did not close";
            ASSERT_EQ(QApplication::focusWidget(), field);
            shortcut->setEnabled(true);
            now += std::chrono::milliseconds(660); // the keyboard's repeat delay
            for (int i = 0; i < 3; ++i) {
                qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text, true);
                qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text, true);
                now += std::chrono::milliseconds(40);
            }
            qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text);
            EXPECT_EQ(sent, 0) << "a repeat reached the page's field";
            EXPECT_EQ(shortcuts, 0) << "a repeat reached the page's shortcut";
            EXPECT_EQ(releases, 0) << "a release of the held key reached the page's field";

            now += std::chrono::seconds(1);
            shortcut->setEnabled(false);
            qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text);
            qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text);
            EXPECT_EQ(sent, 1) << "a fresh press after the release";
            EXPECT_EQ(releases, 1);
        }
    }
}

TEST_F(PopupTest, TheDoubleButtonPopupPutsTheNegativeFirstAndEscapeAnswersNo)
{
    bloc.add(ShowDoubleButtonPopupEvent{"Remove account", "Sure?", [this] { log << "yes"; }, "Remove",
                                        [this] { log << "no"; }, "Cancel"});
    EXPECT_EQ(labels(), QStringList({"Cancel", "Remove"}));

    QTest::mouseClick(buttons().last(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList({"yes"}));
    EXPECT_EQ(navigator.depth(), 1);

    bloc.add(ShowDoubleButtonPopupEvent{"Remove account", "Sure?", [this] { log << "yes"; }, "Remove",
                                        [this] { log << "no"; }, "Cancel"});
    navigator.handleEscape();
    EXPECT_EQ(log, QStringList({"yes", "no"}));
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(PopupTest, TheTripleButtonPopupLeavesClosingToItsActionsAndIgnoresEscape)
{
    bloc.add(ShowTripleButtonPopupEvent{"Update", "A new version", [this] { log << "now"; }, "Update now",
                                        [this] { log << "later"; }, "Later", {}, ""});
    EXPECT_EQ(labels(), QStringList({"Later", "Update now"})) << "no third button without a label";

    QTest::mouseClick(buttons().first(), Qt::LeftButton);
    navigator.handleEscape();

    EXPECT_EQ(log, QStringList({"later"}));
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("TripleButtonPopup"));
}

TEST_F(PopupTest, APopupClosesItselfEvenWhenSomethingOpenedAboveIt)
{
    bloc.add(ShowSingleButtonPopupEvent{"First", "", {}});
    PopupButton* first = buttons().first();
    bloc.add(ShowSingleButtonPopupEvent{"Second", "", {}});

    QTest::mouseClick(first, Qt::LeftButton);

    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "SingleButtonPopup"}));
}

TEST_F(PopupTest, ALongDescriptionWrapsAndIsShownWhole)
{
    // a time-lock text, a change-PIN success and a removal question run to several lines
    const QString text = QStringLiteral(
        "Your PIN has been entered incorrectly too many times. The login is locked for 15 minutes; "
        "please try again later or contact the support of your bank.");
    const std::vector<std::function<void()>> opens = {
        [&] { bloc.add(ShowSingleButtonPopupEvent{"Login locked", text, {}}); },
        [&] { bloc.add(ShowDoubleButtonPopupEvent{"Remove user", text, {}, "Remove", {}, "Cancel"}); },
        [&] { bloc.add(ShowTripleButtonPopupEvent{"Update", text, {}, "Update now", {}, "Later", {}, "Info"}); },
    };
    // at the first window height, and after the window grew (a larger scale: larger
    // fonts, so more lines at the wider panel)
    for (std::size_t i = 0; i < 2 * opens.size(); ++i) {
        navigator.resize(432, 750);
        opens[i % opens.size()]();
        QApplication::processEvents();
        if (i >= opens.size()) {
            navigator.resize(432, 1000);
            pym_ui::rescaleTree(&navigator);
            QApplication::processEvents();
        }
        QWidget* popup = navigator.topWidget();
        const auto* dialog = popup->findChild<AlertDialog*>();
        ASSERT_NE(dialog, nullptr);
        const pym_ui::PymText* description = nullptr;
        for (const auto* t : popup->findChildren<pym_ui::PymText*>())
            if (t->text() == text)
                description = t;
        ASSERT_NE(description, nullptr) << i;
        EXPECT_TRUE(description->wordWrap()) << i;
        EXPECT_GE(description->height(), 3 * description->fontMetrics().height()) << i << ": several lines";
        EXPECT_GE(description->height(), description->heightForWidth(description->width())) << i << ": not clipped";
        const QRect inDialog(description->mapTo(dialog, QPoint(0, 0)), description->size());
        EXPECT_TRUE(dialog->rect().contains(inDialog)) << i << ": inside the panel";
        for (const PopupButton* button : buttons()) {
            const QRect at(button->mapTo(dialog, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog->rect().contains(at)) << i << ": the buttons below it stay in the panel";
            EXPECT_GE(at.top(), inDialog.bottom()) << i;
        }
        navigator.popUntil([](const QString& n) { return n == QStringLiteral("LoginRoute"); });
    }
}

TEST_F(PopupTest, AnAddressNoBrowserOpenedIsShownWholeAndCopiedByTheFirstButton)
{
    app::loadTexts(app::Locale{"en", std::nullopt, std::nullopt});
    const QString address = QStringLiteral("https://bank.example/support?lang=en");
    QGuiApplication::clipboard()->clear();
    showAddressToCopy(bloc, address);

    ASSERT_EQ(navigator.routeNames(), QStringList({"LoginRoute", "DoubleButtonPopup"}));
    QStringList texts;
    for (const auto* t : navigator.topWidget()->findChildren<pym_ui::PymText*>())
        texts.append(t->text());
    EXPECT_TRUE(texts.join('\n').contains(address)) << texts.join('|').toStdString();
    ASSERT_EQ(labels(), QStringList({"Close", "Copy address"}));
    buttons().at(1)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(navigator.routeNames(), QStringList({"LoginRoute"}));
}

namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

} // namespace

TEST(AlertDialogTest, APanelWithoutWrappedTextTakesItsOwnHeightWithoutAWarning)
{
    // the loading overlay's panel: a spinner above, no text that wraps, no buttons
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    auto* spinner = new QWidget;
    spinner->setFixedSize(67, 67);
    AlertDialog dialog(spinner, nullptr, {});
    dialog.show();
    QApplication::processEvents();
    qInstallMessageHandler(previous);

    EXPECT_GE(dialog.height(), 67);
    EXPECT_TRUE(g_messages.filter(QStringLiteral("Negative sizes")).isEmpty()) << g_messages.join('\n').toStdString();
}

// Every button of the update offer shows its whole label in every language ("Mettre à jour
// maintenant" beside "Annuler"), with and without its third button: side by side where the
// labels fit their halves, one per row otherwise.
TEST_F(PopupTest, EveryButtonOfTheUpdateOfferShowsItsWholeLabelInEveryLanguage)
{
    for (const char* language : {"en", "de", "fr", "it"}) {
        app::loadTexts(app::Locale{language, std::nullopt, std::nullopt});
        const QS texts = QS::current();
        for (const bool necessary : {true, false}) {
            for (const bool information : {false, true}) {
                SCOPED_TRACE(std::string(language) + (necessary ? " necessary" : " available") +
                             (information ? " with information" : ""));
                bloc.add(ShowTripleButtonPopupEvent{texts.update_necessary_title(), texts.update_necessary_content(), {},
                                                    texts.update_now(), {},
                                                    necessary ? texts.update_close() : texts.update_later(), {},
                                                    information ? texts.update_information() : QString()});
                QApplication::processEvents();
                ASSERT_EQ(buttons().size(), information ? 3 : 2);
                for (PopupButton* button : buttons()) {
                    const int label = button->fontMetrics().horizontalAdvance(button->text());
                    EXPECT_LE(label, button->width() - 8) << button->text().toStdString() << " is cut off";
                    EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
                }
                navigator.pop();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}
