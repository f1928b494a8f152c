// The activation page's hand-over to the branded bank-login flow and back: the link, the
// flow's own wait and popup while the bank's page configuration loads, TarselRoute over the
// activation page, and the code the flow obtains on the set-new-PIN page, against the
// fake bank (offscreen; the status polls on a manual clock).

#include "app/main/modes/tarsel_pages.h"

#include "app/core/services/storage_service.h"
#include "app/features/activation/activation_page.h"
#include "app/features/popup/popup_service.h"
#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "app/locator/service_locator.h"
#include "bloc/manual_clock.h"
#include "fake_bank_server.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_text.h"
#include "support/widget_test.h"
#include "tarsel_data/httplib_requester.h"
#include "tarsel_data/tarsel_repo_impl.h"
#include "support/patience.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;

namespace app {
namespace {

template <typename W>
W* find(QWidget& root, const QString& accessibleName)
{
    return test_support::findNamed<W>(root, accessibleName);
}

class TarselPagesTest : public ::testing::Test
{
protected:
    // `withFlow`: the login repository is registered, as the start-up does when the
    // feature configuration names the flow's address.
    void start(bool withFlow, fake_bank::Options options = {})
    {
        tarsel_data::setPlatformLocaleNameForTesting("en_US");
        loadTexts(Locale{"en", std::nullopt, std::nullopt});
        options.confirmAfterPolls = 1;
        m_bank = std::make_unique<fake_bank::FakeBankServer>(options);
        m_bank->start();
        m_locator.registerSingleton<bloc::Clock>(std::shared_ptr<bloc::Clock>(&m_clock, [](bloc::Clock*) {}));
        if (withFlow)
            m_locator.registerSingleton<tarsel_domain::TarselRepository>(std::make_shared<tarsel_data::TarselRepoImpl>(
                m_bank->startUrl(), m_http, std::vector<std::uint8_t>(8, 'x')));
        registerTarselPages(m_context);
        m_router.registerPage<ActivationRouteArgs>(routes::kActivation, [this](const ActivationRouteArgs& args) {
            auto* page = new activation::ActivationPage(screen_frame::ScreenLook{}, activation::ActivationPageOptions{});
            connectBrandedFlow(m_context, page, args);
            return page;
        });
        m_router.registerPage<set_new_pin::SetNewPinRouteArgs>(routes::kSetNewPin,
                                                               [this](const set_new_pin::SetNewPinRouteArgs& args) {
                                                                   m_newPin = args;
                                                                   return new QLabel(QStringLiteral("new PIN"));
                                                               });
        auto bob = std::make_shared<const UserDetails>(UserDetails{"BOB", "demobank", ""});
        m_router.replaceAll(routes::kActivation, ActivationRouteArgs{false, false, {bob}});
        m_navigator.setAnimationsEnabled(false);
        m_navigator.resize(500, 800);
        m_navigator.show();
        QApplication::processEvents();
    }

    activation::ActivationPage* activationPage()
    {
        return qobject_cast<activation::ActivationPage*>(m_navigator.currentPage());
    }

    bool routesAre(const QStringList& names)
    {
        return QTest::qWaitFor([&] { return m_navigator.routeNames() == names; }, test_support::kWaitLimit);
    }

    // Waits for the field to appear on the flow's page, then types into it and presses Enter.
    void submit(const QString& field, const QString& text)
    {
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (edit = find<QLineEdit>(*m_navigator.currentPage(), field)) && edit->isEnabled(); }, test_support::kWaitLimit))
            << field.toStdString();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    bloc::ManualClock m_clock;
    std::unique_ptr<fake_bank::FakeBankServer> m_bank;
    tarsel_test::HttplibRequester m_http;
    ServiceLocator m_locator;
    Navigator m_navigator;
    AppRouter m_router{m_navigator};
    PopupBloc m_popups;
    LoadingIndicatorBloc m_loading;
    StorageService m_storage; // no archive: the flow's pictures stay empty
    TarselContext m_context{m_locator, m_router, m_popups, m_loading, m_storage, QColor(0xFF8A1538)};
    std::optional<set_new_pin::SetNewPinRouteArgs> m_newPin;
};

TEST_F(TarselPagesTest, TheFlowEndsOnTheNewPinPageWithItsCode)
{
    start(true);
    ASSERT_TRUE(activationPage());
    ASSERT_TRUE(activationPage()->brandedFlowLink()->isVisible());
    int overlays = 0; // the flow's page shows its waits itself, leavable; the overlay is not
    bloc::listen(m_loading, &m_navigator, [&overlays](const LoadingIndicatorState&) { ++overlays; });
    QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
    ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute"), QStringLiteral("TarselRoute")}))
        << m_navigator.routeNames().join(',').toStdString();
    EXPECT_EQ(overlays, 0);

    submit(QStringLiteral("User name"), QStringLiteral("anna"));
    submit(QStringLiteral("PIN"), QStringLiteral("1234"));
    QAbstractButton* phone = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (phone = find<QAbstractButton>(*m_navigator.currentPage(), "Anna's phone")) && phone->isEnabled(); },
        test_support::kWaitLimit));
    phone->click();
    QAbstractButton* cancel = nullptr; // the waiting page: its status polls run from here
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (cancel = find<QAbstractButton>(*m_navigator.currentPage(), "Cancel")) && cancel->isEnabled(); },
        test_support::kWaitLimit));
    for (int poll = 0; poll < 2; ++poll) { // the second status check finds the confirmation
        m_clock.advance(5s);
        QApplication::processEvents();
    }
    submit(QStringLiteral("Confirmation code"), QString::fromStdString(m_bank->pendingNonce()));

    ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute"), QStringLiteral("SetNewPinRoute")}))
        << m_navigator.routeNames().join(',').toStdString();
    ASSERT_TRUE(m_newPin);
    ASSERT_EQ(m_bank->issuedCodes().size(), 1u);
    EXPECT_EQ(m_newPin->activationCode.toStdString(), m_bank->issuedCodes().front());
    EXPECT_EQ(m_newPin->username, QStringLiteral("ANNA"));
    EXPECT_TRUE(m_newPin->tarselFlow);
    EXPECT_FALSE(m_newPin->isAddUserFlow);
    EXPECT_FALSE(m_newPin->activationBloc);
}

// The messages of an empty user name and an empty PIN, in every language of the interface:
// the catalogue's text and the PIN field's name from the bank, one blank between words and
// none around them, whatever blanks the catalogue keeps at their ends.
TEST_F(TarselPagesTest, TheEmptyFieldMessagesReadWithOneBlankBetweenWordsInEveryLanguage)
{
    struct Case
    {
        const char* language;
        QString emptyUsername;
        QString emptyPin;
    };
    const Case cases[] = {
        {"en", QStringLiteral("Please enter your e-banking contract number"), QStringLiteral("Please enter PIN")},
        {"de", QStringLiteral("Bitte geben Sie Ihre E-Banking Vertragsnummer ein"), QStringLiteral("Bitte eingeben PIN")},
        {"fr", QStringLiteral("Veuillez saisir votre numéro de contrat e-banking"), QStringLiteral("Veuillez saisir PIN")},
        {"it", QStringLiteral("Inserisca il numero del suo contratto e-banking"), QStringLiteral("Inserisca PIN")},
    };
    start(true);
    // the shown texts of the popup on the flow's page, once it is there; the popup is closed
    const auto popupText = [this] {
        QStringList texts;
        QDialog* popup = nullptr;
        const auto shown = [&] {
            for (QDialog* dialog : m_navigator.currentPage()->findChildren<QDialog*>())
                if (dialog->isVisible()) // a closed one is deleted later
                    popup = dialog;
            return popup != nullptr;
        };
        if (!QTest::qWaitFor(shown, test_support::kWaitLimit))
            return std::string("no popup");
        for (const auto* text : popup->findChildren<pym_ui::PymText*>())
            if (text->isVisibleTo(popup) && text->text() != QStringLiteral("OK"))
                texts << text->text();
        find<QAbstractButton>(*popup, "OK")->click();
        QApplication::processEvents();
        return texts.join(QStringLiteral(" | ")).toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        loadTexts(Locale{c.language, std::nullopt, std::nullopt});
        QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
        ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute"), QStringLiteral("TarselRoute")}));

        submit(QStringLiteral("User name"), QString());
        EXPECT_EQ(popupText(), c.emptyUsername.toStdString());
        submit(QStringLiteral("User name"), QStringLiteral("anna"));
        submit(QStringLiteral("PIN"), QString());
        EXPECT_EQ(popupText(), c.emptyPin.toStdString());

        find<QAbstractButton>(*m_navigator.currentPage(), "Close")->click();
        ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute")}));
    }
}

// The bank login by keyboard alone in the application's window: after the popup of an empty
// field closes (Escape, Enter), what is typed lands in that field, and Enter goes on.
TEST_F(TarselPagesTest, AfterAnEmptyFieldPopupTheKeyboardIsBackInThatField)
{
    start(true);
    QApplication::setActiveWindow(&m_navigator);
    QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
    ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute"), QStringLiteral("TarselRoute")}));
    QWindow* window = m_navigator.windowHandle();
    const auto popupShown = [this] {
        return QTest::qWaitFor(
            [this] {
                for (QDialog* dialog : m_navigator.currentPage()->findChildren<QDialog*>())
                    if (dialog->isVisible())
                        return true;
                return false;
            },
            test_support::kWaitLimit);
    };
    struct Step
    {
        const char* field;
        Qt::Key closing;
        const char* typed;
        int length; // of the field's text after the typing
    };
    // each field gets the keyboard when its page opens; Enter on it empty opens the popup
    for (const Step& step : {Step{"User name", Qt::Key_Escape, "anna", 4}, Step{"PIN", Qt::Key_Return, "12", 2}}) {
        SCOPED_TRACE(step.field);
        QLineEdit* field = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (field = find<QLineEdit>(*m_navigator.currentPage(), step.field)) && field->hasFocus(); },
            test_support::kWaitLimit));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(popupShown());
        QTest::keyClick(window, step.closing);
        QTest::qWait(0);
        for (const char* c = step.typed; *c; ++c)
            QTest::keyClick(window, *c);
        field = find<QLineEdit>(*m_navigator.currentPage(), step.field);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text().size(), step.length);
        EXPECT_EQ(m_navigator.routeNames(),
                  (QStringList{QStringLiteral("ActivationRoute"), QStringLiteral("TarselRoute")}));
        QTest::keyClick(window, Qt::Key_Return);
    }
}

// Escape in the application's window does what the flow's back arrow does: over an error
// popup it closes the popup alone, then it leaves the flow for the activation page.
TEST_F(TarselPagesTest, EscapeInTheWindowClosesThePopupThenLeavesTheFlowAsTheBackArrowDoes)
{
    start(true);
    QApplication::setActiveWindow(&m_navigator);
    QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
    const QStringList inFlow{QStringLiteral("ActivationRoute"), QStringLiteral("TarselRoute")};
    ASSERT_TRUE(routesAre(inFlow));
    QWindow* window = m_navigator.windowHandle();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* field = find<QLineEdit>(*m_navigator.currentPage(), "User name");
            return field && field->hasFocus();
        },
        test_support::kWaitLimit));
    const auto popupOpen = [this] {
        for (QDialog* dialog : m_navigator.currentPage()->findChildren<QDialog*>())
            if (dialog->isVisible())
                return true;
        return false;
    };
    QTest::keyClick(window, Qt::Key_Return); // the empty user name
    ASSERT_TRUE(QTest::qWaitFor(popupOpen, test_support::kWaitLimit));
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(0);
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(m_navigator.routeNames(), inFlow);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(routesAre({QStringLiteral("ActivationRoute")}));
}

// Under the application's press guard, in the application's window, a press meant for one page
// of the bank login never lands on the next, which the flow draws in the same place: the rest
// of a double click on "Log in" (right PIN) orders nothing through the row of the device
// choice that comes where "Log in" was, the rest of one on "Next" presses no "Log in" on the
// fresh PIN page, nor does a second Enter on the user-name page. Typing goes on at once, and a
// press once the page has settled works.
TEST_F(TarselPagesTest, APressMeantForOnePageNeverLandsOnTheNext)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    start(true);
    m_navigator.resize(432, 750); // the window's own size
    QApplication::setActiveWindow(&m_navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    QWindow* window = m_navigator.windowHandle();
    const auto read = [&] { now += 1s; }; // the user reads the page before answering it
    const auto page = [this]() -> QWidget& { return *m_navigator.currentPage(); };
    const auto shows = [&](const char* control) {
        return [&, control] {
            auto* widget = find<QWidget>(page(), QString::fromLatin1(control));
            return widget && widget->isEnabled();
        };
    };
    const auto popupOpen = [&] {
        for (QDialog* dialog : page().findChildren<QDialog*>())
            if (dialog->isVisible())
                return true;
        return false;
    };
    const auto rectOf = [&](QWidget* widget) { return QRect(widget->mapTo(&m_navigator, QPoint()), widget->size()); };
    // a press through the window; `second` finishes a double click
    const auto press = [&](QPoint at, bool second) {
        if (second)
            QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    };
    const auto toTheFlow = [&] {
        m_router.replaceAll(routes::kActivation,
                            ActivationRouteArgs{false, false, {std::make_shared<const UserDetails>(UserDetails{"BOB", "demobank", ""})}});
        read();
        QWidget* link = activationPage()->brandedFlowLink();
        QTest::mouseClick(window, Qt::LeftButton, {}, rectOf(link).center());
        ASSERT_TRUE(QTest::qWaitFor(shows("User name"), test_support::kWaitLimit));
    };
    const auto typeIn = [&](const char* field, const char* text) {
        auto* edit = find<QLineEdit>(page(), QString::fromLatin1(field));
        ASSERT_TRUE(edit) << field;
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };

    // where the device choice has its rows: "Log in" is pressed where one of them comes
    toTheFlow();
    typeIn("User name", "anna");
    read();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(shows("PIN"), test_support::kWaitLimit));
    typeIn("PIN", "1234");
    QWidget* logIn = find<QWidget>(page(), QStringLiteral("Log in"));
    ASSERT_TRUE(logIn);
    const QRect logInRect = rectOf(logIn);
    read();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(shows("Anna's phone"), test_support::kWaitLimit));
    QPoint onARow;
    for (auto* button : page().findChildren<QAbstractButton*>())
        if (button->isVisible() && button->isEnabled() && !(rectOf(button) & logInRect).isEmpty())
            onARow = (rectOf(button) & logInRect).center();
    ASSERT_FALSE(onARow.isNull()) << "no control of the device choice comes where \"Log in\" is";

    struct Case
    {
        const char* name;
        std::function<void()> before; // from the user-name page
        std::function<void()> first;  // the press that turns the page
        const char* next;             // a control of the page it turns to
        std::function<void()> second;
    };
    QPoint at;
    const Case cases[] = {
        {"a double click on Log in",
         [&] {
             typeIn("User name", "anna");
             read();
             QTest::keyClick(window, Qt::Key_Return);
             ASSERT_TRUE(QTest::qWaitFor(shows("PIN"), test_support::kWaitLimit));
             typeIn("PIN", "1234");
         },
         [&] { press(at = onARow, false); }, "Anna's phone", [&] { press(at, true); }},
        {"a double click on Next, 3 px off", [&] { typeIn("User name", "anna"); },
         [&] {
             auto* next = find<QWidget>(page(), QStringLiteral("Next"));
             ASSERT_TRUE(next);
             press(at = rectOf(next).center(), false);
         },
         "PIN", [&] { press(at + QPoint(3, 3), true); }},
        {"Enter twice on the user-name page", [&] { typeIn("User name", "anna"); },
         [&] { QTest::keyClick(window, Qt::Key_Return); }, "PIN", [&] { QTest::keyClick(window, Qt::Key_Return); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toTheFlow();
        c.before();
        read();
        c.first();
        ASSERT_TRUE(QTest::qWaitFor(shows(c.next), test_support::kWaitLimit)); // the next page is drawn, where the pointer is
        QApplication::processEvents();
        const std::size_t sent = m_http.sent.size();
        c.second();
        QApplication::processEvents();
        EXPECT_FALSE(popupOpen()) << "the new page's control was pressed";
        EXPECT_EQ(m_http.sent.size(), sent) << "the bank was asked again";
        EXPECT_TRUE(shows(c.next)()) << "the page was left";
    }
    // the PIN page of the last case: typing goes on at once, Enter once the page has settled
    for (const char digit : {'1', '2', '3', '4'})
        QTest::keyClick(window, digit); // through the window, as real keys come
    EXPECT_EQ(find<QLineEdit>(page(), QStringLiteral("PIN"))->text().size(), 4);
    read();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(shows("Anna's phone"), test_support::kWaitLimit));
}

TEST_F(TarselPagesTest, AMissingPageConfigurationEndsWithTheNoNetworkPopup)
{
    fake_bank::Options options;
    options.missingConfig = true;
    start(true, options);
    QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ShowSingleButtonPopup>(m_popups.state().kind); },
                                test_support::kWaitLimit));
    const auto& popup = std::get<ShowSingleButtonPopup>(m_popups.state().kind);
    EXPECT_EQ(popup.title, QString());
    EXPECT_EQ(popup.description, QS::current().no_internet_message());
    EXPECT_FALSE(isShowing(m_loading.state()));
    EXPECT_EQ(m_navigator.routeNames(), QStringList{QStringLiteral("ActivationRoute")});
}

// "Request activation code" when the bank does not answer: the flow's page shows the wait at
// once, and its Cancel, Escape in the window and its back arrow lead back to the activation
// page. The bank's late answer opens nothing, and a new request is answered as usual.
TEST_F(TarselPagesTest, TheWaitForTheBanksPagesIsLeftByCancelEscapeAndTheBackArrow)
{
    start(true);
    QApplication::setActiveWindow(&m_navigator);
    QWindow* window = m_navigator.windowHandle();
    m_http.clock = &m_clock;
    m_http.delay = 45s;
    const QStringList inFlow{QStringLiteral("ActivationRoute"), QStringLiteral("TarselRoute")};
    struct Way
    {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"Cancel", [&] { find<QAbstractButton>(*m_navigator.currentPage(), "Cancel")->click(); }},
        {"Escape", [&] { QTest::keyClick(window, Qt::Key_Escape); }},
        {"back arrow", [&] { find<QAbstractButton>(*m_navigator.currentPage(), "Close")->click(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
        ASSERT_TRUE(routesAre(inFlow)) << m_navigator.routeNames().join(',').toStdString();
        auto* cancel = find<QAbstractButton>(*m_navigator.currentPage(), "Cancel");
        ASSERT_TRUE(cancel && cancel->isVisible() && cancel->isEnabled());
        way.leave();
        ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute")}));
        m_clock.advance(45s); // the bank's pages come, late
        QApplication::processEvents();
        QTest::qWait(50);
        EXPECT_EQ(m_navigator.routeNames(), QStringList{QStringLiteral("ActivationRoute")});
        EXPECT_FALSE(std::holds_alternative<ShowSingleButtonPopup>(m_popups.state().kind));
    }
    m_http.delay = 0ms;
    QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
    submit(QStringLiteral("User name"), QStringLiteral("anna"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QLineEdit>(*m_navigator.currentPage(), "PIN"); }, test_support::kWaitLimit));
}

// A popup of the application's (the SDK's runtime error, say) opens over the flow while the
// device choice is on its way, and the waiting page is drawn under it: the keyboard stays in
// the popup. Enter closes the popup; it does not press the Cancel of the page beneath, which
// would cancel the confirmation the user is asked for on the phone.
TEST_F(TarselPagesTest, APageDrawnUnderAnApplicationPopupLeavesItTheKeyboard)
{
    start(true);
    PopupService popups(m_navigator, QColor(0xFF8A1538));
    popups.listenTo(m_popups, &m_navigator);
    QApplication::setActiveWindow(&m_navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
    submit(QStringLiteral("User name"), QStringLiteral("anna"));
    submit(QStringLiteral("PIN"), QStringLiteral("1234"));
    QAbstractButton* phone = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (phone = find<QAbstractButton>(*m_navigator.currentPage(), "Anna's phone")) && phone->isEnabled(); },
        test_support::kWaitLimit));
    m_http.clock = &m_clock;
    m_http.delay = 10s;
    phone->click(); // the bank holds the choice
    bool answered = false;
    m_popups.add(ShowSingleButtonPopupEvent{QStringLiteral("Login failed"), QStringLiteral("The device is locked."),
                                            [&answered] { answered = true; }});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_navigator.routeNames().last() == PopupService::kSingleRoute; }, test_support::kWaitLimit))
        << m_navigator.routeNames().join(',').toStdString();
    QWidget* popup = m_navigator.topWidget();
    ASSERT_TRUE(popup && popup->isAncestorOf(QApplication::focusWidget()));

    m_http.clock = nullptr; // the trigger is answered at once
    m_clock.advance(10s);   // the choice is answered: the waiting page is drawn under the popup
    QAbstractButton* cancel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (cancel = find<QAbstractButton>(*m_navigator.currentPage(), "Cancel")) && cancel->isEnabled(); },
        test_support::kWaitLimit));
    QTest::qWait(50); // the page's own requests for the keyboard
    EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, test_support::kWaitLimit));
    for (const fake_bank::SeenRequest& request : m_bank->requests())
        EXPECT_EQ(request.body.find("canceltransaction"), std::string::npos) << request.body;
}

TEST_F(TarselPagesTest, TheBackArrowReturnsToTheActivationPageAndWithoutTheFlowTheLinkIsHidden)
{
    start(true);
    QTest::mouseClick(activationPage()->brandedFlowLink(), Qt::LeftButton);
    ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute"), QStringLiteral("TarselRoute")}));
    find<QAbstractButton>(*m_navigator.currentPage(), "Close")->click();
    ASSERT_TRUE(routesAre({QStringLiteral("ActivationRoute")}));

    ServiceLocator bare; // nothing registered: the flow is not configured
    Navigator navigator;
    AppRouter router(navigator);
    TarselContext context{bare, router, m_popups, m_loading, m_storage, QColor(0xFF8A1538)};
    registerTarselPages(context);
    EXPECT_FALSE(router.hasPage(routes::kTarsel));
    activation::ActivationPage page(screen_frame::ScreenLook{}, activation::ActivationPageOptions{});
    connectBrandedFlow(context, &page, ActivationRouteArgs{});
    page.show();
    EXPECT_FALSE(page.brandedFlowLink()->isVisible());
}

} // namespace
} // namespace app
