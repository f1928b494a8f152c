// The host page over the whole flow against the fake bank, driven through its controls
// (offscreen). With TARSEL_SCREENSHOT_DIR set it also saves a picture of every page and popup.

#include "tarsel/tarsel_page.h"

#include "bloc/manual_clock.h"
#include "fake_bank_server.h"
#include "pym_ui/escape_handler.h"
#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "support/keyboard_walk.h"
#include "support/widget_test.h"
#include "tarsel_data/httplib_requester.h"
#include "tarsel_data/tarsel_repo_impl.h"
#include "support/patience.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace tarsel {
namespace {

using namespace std::chrono_literals;

QByteArray picture(const char* path)
{
    QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/assets/pictures/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ImagesModel images()
{
    return {picture("commons/back_button.svg"),          picture("token_login_screen/circle-checkbox-full.svg"),
            picture("token_login_screen/circle-checkbox.svg"), picture("token_login_screen/card-visa.svg"),
            picture("token_login_screen/card-maestro.svg"),    picture("token_login_screen/card-ico.svg"),
            picture("token_login_screen/letter-ico.svg"),      picture("token_login_screen/device-ico.svg"),
            picture("commons/success_icon.svg"),                picture("commons/trusted_alert_icon.svg")};
}

template <typename W>
W* find(QWidget& root, const QString& accessibleName)
{
    return test_support::findNamed<W>(root, accessibleName);
}

// A theme colour unlike the kit's default green.
const QColor kTheme(0xFF8A1538);

// Bank texts longer than their places: the user-name page's description and footer, and a
// device page description taller than the window.
const std::string kLongDescription = QStringLiteral("Enter the user name of your e-banking contract. ")
                                         .repeated(20).trimmed().toStdString();
const std::string kLongFooter = QStringLiteral("Forgot your user name? ").repeated(40).trimmed().toStdString();
const std::string kDeviceDescription = QStringLiteral("How do you want to confirm? ").repeated(200).toStdString();

std::string longTextConfig()
{
    auto config = nlohmann::ordered_json::parse(fake_bank::FakeBankServer::defaultPageConfig());
    auto& pages = config["pages"];
    pages["username"]["formDescription"]["desktop"]["en"] = kLongDescription;
    pages["username"]["footerTxt"]["desktop"]["en"] = kLongFooter;
    pages["device"]["formDescription"]["desktop"]["en"] = kDeviceDescription;
    return config.dump();
}

// How many lines a kit text takes at its width.
int linesOf(const pym_ui::PymText* text)
{
    return text->heightForWidth(text->width()) / text->fontMetrics().lineSpacing();
}

pym_ui::PymText* textShowing(QWidget& root, const std::string& whole)
{
    for (auto* text : root.findChildren<pym_ui::PymText*>())
        if (text->text().toStdString() == whole && text->isVisible())
            return text;
    return nullptr;
}

class TarselPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tarsel_data::setPlatformLocaleNameForTesting("en_US");
        fake_bank::Options options;
        options.confirmAfterPolls = 1;
        m_bank.start();
        m_repo = std::make_unique<tarsel_data::TarselRepoImpl>(m_bank.startUrl(), m_http,
                                                               std::vector<std::uint8_t>(8, 'x'));
        StringsModel strings{"No connection", "Please enter the card number", "Card number not valid", "Enter a user name",
                             "Please enter", "User already activated", "Activation failed", "Cancel"};
        m_bloc = std::make_unique<TarselBloc>(tarsel_domain::TarselUseCases(*m_repo), strings, m_clock);
        m_bloc->add(StartActivation{});
        m_page = std::make_unique<TarselPage>(
            *m_bloc, images(), strings,
            [this](const std::string& code, const std::string& user) {
                m_code = code;
                m_user = user;
            },
            QStringLiteral("Activating"), QStringLiteral("In progress"), QStringList{QStringLiteral("bob")},
            kTheme);
        m_page->resize(900, 700);
        m_page->show();
    }

    void shot(const QString& name)
    {
        const QByteArray dir = qgetenv("TARSEL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QApplication::processEvents();
        m_page->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
        if (m_page->popup())
            m_page->popup()->grab().save(QString::fromUtf8(dir) + "/" + name + "_popup.png");
    }

    void closePopup()
    {
        ASSERT_TRUE(m_page->popup());
        find<QAbstractButton>(*m_page->popup(), "OK")->click();
        QApplication::processEvents();
    }

    void type(const QString& field, const QString& text)
    {
        QLineEdit* edit = find<QLineEdit>(*m_page, field);
        ASSERT_TRUE(edit) << field.toStdString();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    void tap(const QString& name)
    {
        QAbstractButton* button = find<QAbstractButton>(*m_page, name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
        QApplication::processEvents();
    }

    bloc::ManualClock m_clock;
    fake_bank::FakeBankServer m_bank{[] {
        fake_bank::Options options;
        options.confirmAfterPolls = 1;
        options.pageConfigJson = longTextConfig();
        return options;
    }()};
    tarsel_test::HttplibRequester m_http;
    std::unique_ptr<tarsel_data::TarselRepoImpl> m_repo;
    std::unique_ptr<TarselBloc> m_bloc;
    std::unique_ptr<TarselPage> m_page;
    std::string m_code, m_user;
};

TEST_F(TarselPageTest, DeviceFlowWithNonceThroughThePages)
{
    shot("01_username");
    tap("Next");
    shot("02_username_empty"); // popup: empty user name
    closePopup();
    type("User name", "anna");
    tap("Next");
    shot("03_pin");
    type("PIN", "0000");
    tap("Log in");
    shot("04_wrong_pin"); // the bank's own error record
    ASSERT_TRUE(m_page->popup());
    const auto* ok = find<QAbstractButton>(*m_page->popup(), "OK")->findChild<pym_ui::PymText*>();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->palette().color(ok->foregroundRole()), kTheme); // the colour it is drawn in
    // the popup's OK shows the keyboard with the kit's ring, as the page's buttons do
    QApplication::setActiveWindow(m_page->popup());
    EXPECT_TRUE(test_support::showsKitRing(*m_page->popup(), *find<QAbstractButton>(*m_page->popup(), "OK")));
    closePopup();
    type("User name", "anna");
    tap("Next");
    type("PIN", "1234");
    tap("Log in");
    shot("05_device_choice");
    // the description has no line limit: the whole device page scrolls, down to its restart button
    m_page->resize(900, 500);
    QApplication::processEvents();
    auto* pageScroll = m_page->findChild<QScrollArea*>(QStringLiteral("pageScroll"));
    ASSERT_TRUE(pageScroll);
    EXPECT_GT(pageScroll->verticalScrollBar()->maximum(), 0);
    const auto* list = pageScroll->widget()->findChild<QScrollArea*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->height(), 250); // the list panel follows the window: half its new height
    // the kit's thin scroll bars, without arrow buttons; and a way out of the flow at the top
    for (const QScrollArea* area : std::initializer_list<const QScrollArea*>{pageScroll, list})
        EXPECT_LE(area->verticalScrollBar()->sizeHint().width(), 8);
    EXPECT_TRUE(find<QAbstractButton>(*m_page, "Close")) << "the device page can be left";
    pageScroll->verticalScrollBar()->setValue(pageScroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QWidget* restart = find<QAbstractButton>(*m_page, "Back");
    ASSERT_TRUE(restart);
    EXPECT_TRUE(pageScroll->viewport()->rect().contains(
        QRect(restart->mapTo(pageScroll->viewport(), QPoint(0, 0)), restart->size())));
    m_page->resize(900, 700);
    QApplication::processEvents();
    tap("Anna's phone");
    shot("06_waiting");
    m_clock.advance(5s);
    m_clock.advance(5s);
    QApplication::processEvents();
    shot("07_nonce");
    type("Confirmation code", QString::fromStdString(m_bank.pendingNonce()));
    tap("Confirm");
    ASSERT_EQ(m_bank.issuedCodes().size(), 1u);
    EXPECT_EQ(m_code, m_bank.issuedCodes().front());
    EXPECT_EQ(m_user, "ANNA");
}

TEST_F(TarselPageTest, ErrorPopupClosesOnEnterOrEscapeAndTheFocusFollowsTheRules)
{
    QApplication::setActiveWindow(m_page.get());
    // the application's navigator listens for Escape across the window; the popup comes first
    QShortcut escape(QKeySequence(Qt::Key_Escape), m_page.get());
    escape.setContext(Qt::WindowShortcut);
    int stolen = 0;
    QObject::connect(&escape, &QShortcut::activated, m_page.get(), [&stolen] { ++stolen; });
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    const auto popupOpen = [this] { return m_page->popup() && m_page->popup()->isVisible(); };
    type("User name", "anna");
    tap("Next");
    settle();
    EXPECT_EQ(m_page->focusWidget(), find<QLineEdit>(*m_page, "PIN")); // reached in the normal course
    type("PIN", "0000");
    QTest::keyClick(find<QLineEdit>(*m_page, "PIN"), Qt::Key_Return);
    settle();
    ASSERT_TRUE(popupOpen());
    // the popup holds the keyboard on its OK, which shows it with the kit's ring
    EXPECT_EQ(QApplication::focusWidget(), find<QAbstractButton>(*m_page->popup(), "OK"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(popupOpen());
    // the page drawn after the error took no focus while the popup was open; the popup hands it on
    EXPECT_EQ(m_page->focusWidget(), find<QLineEdit>(*m_page, "User name"));

    type("User name", "anna");
    tap("Next");
    type("PIN", "1234");
    tap("Log in");
    tap("Anna's phone");
    m_clock.advance(5s);
    m_clock.advance(5s);
    settle();
    QLineEdit* nonce = find<QLineEdit>(*m_page, "Confirmation code");
    ASSERT_TRUE(nonce);
    EXPECT_EQ(m_page->focusWidget(), nonce);
    QTest::keyClicks(nonce, "1");
    QTest::keyClick(nonce, Qt::Key_Return);
    settle();
    ASSERT_TRUE(popupOpen());
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Escape); // through the window, as a real key comes
    settle();
    EXPECT_FALSE(popupOpen());
    nonce = find<QLineEdit>(*m_page, "Confirmation code");
    ASSERT_TRUE(nonce);
    EXPECT_EQ(m_page->focusWidget(), nonce); // the nonce page takes the focus in every state, once the popup is gone
    EXPECT_TRUE(m_bank.issuedCodes().empty());
    EXPECT_EQ(stolen, 0);
}

// The error popup follows the rule of every message of the application: Return and the keypad's
// Enter close it, and a held key (its repeats reaching the popup, as when the Enter that brought
// it is still down) does nothing, neither to the popup nor to the page beneath it.
TEST_F(TarselPageTest, TheErrorPopupClosesOnReturnOrTheKeypadEnterButNotOnAHeldKey)
{
    QApplication::setActiveWindow(m_page.get());
    for (const auto& k : test_support::kEnterKeys) {
        SCOPED_TRACE(k.name);
        tap("Next"); // without a user name
        const QPointer<QWidget> popup = m_page->popup();
        ASSERT_TRUE(popup && popup->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), find<QAbstractButton>(*popup, "OK"));

        QKeyEvent held(QEvent::KeyPress, k.key, k.modifiers, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &held);
        QApplication::processEvents();
        EXPECT_TRUE(popup && popup->isVisible()) << "a held key closed the popup";
        EXPECT_EQ(m_page->popup(), popup.data()) << "a held key reached the page beneath";

        QTest::keyClick(m_page->windowHandle(), k.key, k.modifiers); // through the window, as a real key comes
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(popup && popup->isVisible()) << "the key left the popup open";
    }
}

// However an error popup closes (its button, Enter, Escape), the keyboard is back in the field
// of the page beneath, so that what is typed next lands there: the empty field that the
// popup was about, the user name after a refused PIN. Over the device choice, which has no
// field, the page itself has it: Enter presses none of its rows, Tab starts at the top.
TEST_F(TarselPageTest, AfterAnErrorPopupTheKeyboardIsBackInTheFieldBeneath)
{
    QApplication::setActiveWindow(m_page.get());
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    const auto popupOpen = [this] { return m_page->popup() && m_page->popup()->isVisible(); };
    const auto enterIn = [this](const QString& field, const QString& text) {
        type(field, text);
        QTest::keyClick(find<QLineEdit>(*m_page, field), Qt::Key_Return);
    };
    struct Case
    {
        const char* name;
        std::function<void()> toPopup; // from the user-name page, with the name field empty
        QString field;
    };
    const Case cases[] = {
        {"empty user name", [&] { enterIn("User name", ""); }, "User name"},
        {"empty PIN", [&] { enterIn("User name", "anna"); settle(); enterIn("PIN", ""); }, "PIN"},
        {"refused PIN", [&] { enterIn("User name", "anna"); settle(); enterIn("PIN", "0000"); }, "User name"},
    };
    enum class Closing { button, enter, escape };
    for (const Closing closing : {Closing::button, Closing::enter, Closing::escape}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", closed by " << static_cast<int>(closing));
            m_bloc->add(RestartTarselFlow{});
            settle();
            c.toPopup();
            settle();
            ASSERT_TRUE(popupOpen());
            EXPECT_EQ(QApplication::focusWidget(), find<QAbstractButton>(*m_page->popup(), "OK"));
            if (closing == Closing::button)
                QTest::mouseClick(find<QAbstractButton>(*m_page->popup(), "OK"), Qt::LeftButton);
            else
                QTest::keyClick(m_page->windowHandle(), closing == Closing::enter ? Qt::Key_Return : Qt::Key_Escape);
            settle();
            ASSERT_FALSE(popupOpen());
            auto* field = find<QLineEdit>(*m_page, c.field);
            ASSERT_TRUE(field);
            EXPECT_EQ(QApplication::focusWidget(), field);
            QTest::keyClick(m_page->windowHandle(), '7'); // through the window, as a real key comes
            EXPECT_EQ(field->text().size(), 1);
        }
    }

    // the device choice, refused because the bank has gone
    m_bloc->add(RestartTarselFlow{});
    settle();
    enterIn("User name", "anna");
    settle();
    enterIn("PIN", "1234");
    settle();
    auto* phone = find<QAbstractButton>(*m_page, "Anna's phone");
    ASSERT_TRUE(phone);
    m_bank.stop();
    phone->setFocus(Qt::TabFocusReason);
    QTest::keyClick(phone, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(popupOpen, test_support::kWaitLimit));
    EXPECT_EQ(QApplication::focusWidget(), find<QAbstractButton>(*m_page->popup(), "OK"));
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Return);
    settle();
    ASSERT_FALSE(popupOpen());
    EXPECT_EQ(QApplication::focusWidget(), m_page.get());
    const std::size_t sent = m_http.sent.size();
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(m_http.sent.size(), sent);
}

// Every clickable control of the flow's pages is a Tab stop that shows it has the keyboard
// with the kit's ring, no stop of a page shows nothing, and Enter presses it as a click does: the user-name page's back arrow and help link, the
// device choice's way out and its rows, the card page's back arrow and card marks.
TEST_F(TarselPageTest, EveryTabStopShowsTheFocusAndEnterPressesIt)
{
    test_support::showActive(*m_page, {900, 700});
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    const auto toDevices = [&] {
        type("User name", "anna");
        QTest::keyClick(find<QLineEdit>(*m_page, "User name"), Qt::Key_Return);
        settle();
        type("PIN", "1234");
        QTest::keyClick(find<QLineEdit>(*m_page, "PIN"), Qt::Key_Return);
        settle();
    };
    bool closed = false;
    QString opened;
    QObject::connect(m_page.get(), &TarselPage::closeRequested, m_page.get(), [&closed] { closed = true; });
    QObject::connect(m_page.get(), &TarselPage::openLink, m_page.get(), [&opened](const QString& a) { opened = a; });
    enum class Page { username, devices, card };
    const auto stateIs = [this](auto wanted) {
        return std::holds_alternative<decltype(wanted)>(static_cast<const TarselStateVariant&>(m_bloc->state()));
    };
    const auto cardType = [this] {
        const auto* card = std::get_if<CardState>(&static_cast<const TarselStateVariant&>(m_bloc->state()));
        return card ? std::optional(card->cardType) : std::nullopt;
    };
    struct Case
    {
        const char* control;
        Page page;
        std::function<bool()> pressed;
    };
    const Case cases[] = {
        {"Close", Page::username, [&] { return closed; }},
        {"Help", Page::username, [&] { return opened == "https://bank.example/help"; }},
        {"Close", Page::devices, [&] { return closed; }},
        {"Anna's phone", Page::devices, [&] { return stateIs(VerifyWaitingState{}); }},
        {"Debit card", Page::devices, [&] { return stateIs(CardState{}); }},
        {"Back", Page::card, [&] { return stateIs(Device{}); }},
        {"Visa", Page::card, [&] { return cardType() == CreditCardType::visa; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " on page " << static_cast<int>(c.page));
        m_bloc->add(RestartTarselFlow{});
        settle();
        if (c.page != Page::username)
            toDevices();
        if (c.page == Page::card) {
            find<QAbstractButton>(*m_page, "Debit card")->click();
            settle();
        }
        closed = false;
        opened.clear();
        auto* control = find<QAbstractButton>(*m_page, c.control);
        ASSERT_TRUE(control);
        auto* start = m_page->focusWidget() ? m_page->focusWidget() : m_page.get();
        EXPECT_TRUE(test_support::tabWalk(*m_page, start).contains(control)) << "a Tab stop";
        // every stop of the page shows the keyboard: no scroller takes it and shows nothing
        EXPECT_EQ(test_support::tabStopFaults(*m_page, start).join(QStringLiteral("; ")).toStdString(), "");
        // the walk left the long device page scrolled to its end; Tab would bring the control back
        if (auto* pageScroll = m_page->findChild<QScrollArea*>(QStringLiteral("pageScroll")))
            pageScroll->ensureWidgetVisible(control);
        EXPECT_TRUE(test_support::showsKitRing(*m_page, *control));
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_page->windowHandle(), Qt::Key_Return); // through the window, as a real key comes
        settle();
        EXPECT_TRUE(QTest::qWaitFor(c.pressed, test_support::kWaitLimit));
    }
}

// Once a page of the flow has settled the keyboard is on what the user does next, shown with
// the kit's ring, so that Enter does it, and never on nothing: the letter's Close and the wait's
// Cancel, the one answer of their pages; back on the device choice from the card page (Escape or
// its arrow) or from the wait, the row the user came from; the device choice reached from the
// PIN, the page itself (Enter presses no row by chance, Tab starts at the top).
TEST_F(TarselPageTest, OnceAPageHasSettledTheKeyboardIsOnWhatComesNext)
{
    test_support::showActive(*m_page, {900, 700});
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    const auto enterIn = [&](const QString& field, const QString& text) {
        type(field, text);
        QTest::keyClick(m_page->windowHandle(), Qt::Key_Return);
        settle();
    };
    const auto toDevices = [&] {
        enterIn("User name", "anna");
        enterIn("PIN", "1234");
    };
    const auto stateIs = [this](auto wanted) {
        return std::holds_alternative<decltype(wanted)>(static_cast<const TarselStateVariant&>(m_bloc->state()));
    };
    auto* handler = dynamic_cast<pym_ui::EscapeHandler*>(m_page.get());
    ASSERT_TRUE(handler);
    int toFirstPage = 0;
    QObject::connect(m_page.get(), &TarselPage::closeToFirstPageRequested, m_page.get(), [&toFirstPage] { ++toFirstPage; });
    std::size_t sent = 0;
    struct Case
    {
        const char* page;
        std::function<void()> reach; // from the user-name page
        QString control;             // where the keyboard is; empty: the page itself
        std::function<bool()> enterDid;
    };
    const Case cases[] = {
        {"the device choice after the PIN", toDevices, {},
         [&] { return stateIs(Device{}) && m_http.sent.size() == sent; }},
        {"the letter", [&] { toDevices(); tap("Activation letter"); }, "Close", [&] { return toFirstPage == 1; }},
        {"the wait for the device", [&] { toDevices(); tap("Anna's phone"); }, "Cancel",
         [&] { return stateIs(Device{}); }},
        {"the device choice after Escape on the card page",
         [&] {
             toDevices();
             tap("Debit card");
             handler->handleEscape();
         },
         "Debit card", [&] { return stateIs(CardState{}); }},
        {"the device choice after the card page's arrow",
         [&] {
             toDevices();
             tap("Debit card");
             find<QAbstractButton>(*m_page, "Back")->setFocus(Qt::TabFocusReason);
             QTest::keyClick(m_page->windowHandle(), Qt::Key_Return);
         },
         "Debit card", [&] { return stateIs(CardState{}); }},
        {"the device choice after the wait was cancelled",
         [&] {
             toDevices();
             tap("Anna's phone");
             tap("Cancel");
         },
         "Anna's phone", [&] { return stateIs(VerifyWaitingState{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        m_bloc->add(RestartTarselFlow{});
        settle();
        toFirstPage = 0;
        c.reach();
        settle();
        QWidget* expected = c.control.isEmpty() ? static_cast<QWidget*>(m_page.get())
                                                : find<QAbstractButton>(*m_page, c.control);
        ASSERT_TRUE(expected);
        EXPECT_EQ(QApplication::focusWidget(), expected);
        if (expected != m_page.get()) {
            EXPECT_TRUE(test_support::showsKitRing(*m_page, *expected));
            expected->setFocus(Qt::OtherFocusReason); // where it was before the look at its ring
        }
        sent = m_http.sent.size();
        QTest::keyClick(m_page->windowHandle(), Qt::Key_Return); // through the window, as a real key comes
        settle();
        EXPECT_TRUE(QTest::qWaitFor(c.enterDid, test_support::kWaitLimit));
    }
}

TEST_F(TarselPageTest, LongBankTextsKeepTheirLineLimits)
{
    QApplication::processEvents();
    for (const auto& [whole, limit] : {std::pair{kLongDescription, 5}, std::pair{kLongFooter, 4}}) {
        const pym_ui::PymText* text = textShowing(*m_page, whole);
        ASSERT_TRUE(text) << whole;
        EXPECT_EQ(linesOf(text), limit);
        EXPECT_TRUE(text->QLabel::text().endsWith(QChar(0x2026)));
    }
}

TEST_F(TarselPageTest, UserNameIsUpperCaseWithoutBlanksAndTheBackArrowLeaves)
{
    type("User name", "ab c\t");
    EXPECT_EQ(find<QLineEdit>(*m_page, "User name")->text(), "ABC");
    find<QLineEdit>(*m_page, "User name")->insert(QString(1 << 20, QLatin1Char('a'))); // a pasted flood stops
    EXPECT_EQ(find<QLineEdit>(*m_page, "User name")->text().size(), 128);
    bool closed = false;
    QObject::connect(m_page.get(), &TarselPage::closeRequested, m_page.get(), [&closed] { closed = true; });
    tap("Close");
    EXPECT_TRUE(closed);
}

TEST_F(TarselPageTest, CardPageChecksAndMasksTheNumber)
{
    type("User name", "anna");
    tap("Next");
    type("PIN", "1234");
    tap("Log in");
    tap("Debit card");
    shot("08_card_master");
    tap("Continue");
    shot("09_card_empty");
    type("Card number", "12345678");
    EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), "12345678");
    type("Card number", "9");
    EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), "12345678-9");
    QTest::mouseClick(find<QLineEdit>(*m_page, "Card number"), Qt::LeftButton); // a tap starts afresh
    EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), "");
    type("Card number", "123456789");
    tap("Visa");
    EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), "");
    type("Card number", "5555444433332222");
    EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), "5555 4444 3333 2222");
    shot("10_card_visa");
    tap("Continue");
    shot("11_card_refused"); // the bank expects the number in the master field
    closePopup();
    // the number typed outlives the loading form and the refusal
    EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), "5555 4444 3333 2222");
    shot("11b_card_kept");
    tap("Back");
    tap("Activation letter");
    shot("12_letter");
    int toFirstPage = 0;
    QObject::connect(m_page.get(), &TarselPage::closeToFirstPageRequested, m_page.get(), [&] { ++toFirstPage; });
    tap("Close");
    EXPECT_EQ(toFirstPage, 1);
}

TEST_F(TarselPageTest, CardNumberKeptAfterARefusalIsTheOneShownAndTheOneSent)
{
    type("User name", "anna");
    tap("Next");
    type("PIN", "1234");
    tap("Log in");
    tap("Debit card");
    struct Case
    {
        QString typed;
        QString shown;
    };
    // more digits than the mask holds, and exactly as many as it holds
    for (const Case& c : {Case{"1234567890123456", "12345678-9"}, Case{"111222333", "11122233-3"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        QTest::mouseClick(find<QLineEdit>(*m_page, "Card number"), Qt::LeftButton); // a tap starts afresh
        type("Card number", c.typed);
        EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), c.shown);
        tap("Continue");
        closePopup(); // the bank's "Wrong card number."
        EXPECT_EQ(find<QLineEdit>(*m_page, "Card number")->text(), c.shown);
        const std::size_t before = m_http.sent.size();
        tap("Continue");
        ASSERT_GT(m_http.sent.size(), before) << "nothing sent";
        const std::string body = m_http.sent.back().body.value_or("");
        EXPECT_NE(body.find("&cardNumber=" + c.shown.toStdString() + "&"), std::string::npos) << body;
        closePopup();
    }
}

// Escape, which the route stack hands to the page, does what the page's back arrow does: the
// user-name, PIN, confirmation-code and device pages leave the flow, the card page goes back
// to the device choice. Where no arrow shows (the letter, the wait for the device) it does
// nothing, and over an error popup it closes the popup alone.
TEST_F(TarselPageTest, EscapeDoesWhatTheBackArrowDoesAndNothingWhereNoneShows)
{
    auto* handler = dynamic_cast<pym_ui::EscapeHandler*>(m_page.get());
    ASSERT_TRUE(handler) << "the route stack would leave Escape unanswered";
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    const auto enterIn = [&](const QString& field, const QString& text) {
        type(field, text);
        QTest::keyClick(find<QLineEdit>(*m_page, field), Qt::Key_Return);
        settle();
    };
    const auto toDevices = [&] {
        enterIn("User name", "anna");
        enterIn("PIN", "1234");
    };
    const auto toWaiting = [&] {
        toDevices();
        tap("Anna's phone");
    };
    const auto stateIndex = [this] { return static_cast<const TarselStateVariant&>(m_bloc->state()).index(); };
    const auto indexOf = [](auto wanted) { return TarselStateVariant(wanted).index(); };
    int closed = 0;
    int toFirstPage = 0;
    QObject::connect(m_page.get(), &TarselPage::closeRequested, m_page.get(), [&closed] { ++closed; });
    QObject::connect(m_page.get(), &TarselPage::closeToFirstPageRequested, m_page.get(), [&toFirstPage] { ++toFirstPage; });
    struct Case
    {
        const char* page;
        std::function<void()> reach; // from the user-name page
        bool leaves;                 // the flow is left, as by its "Close" arrow
        std::size_t stateAfter;      // the holder's state afterwards
    };
    const Case cases[] = {
        {"user name", [] {}, true, indexOf(GetUsername{})},
        {"PIN", [&] { enterIn("User name", "anna"); }, true, indexOf(GetPin{})},
        {"devices", toDevices, true, indexOf(Device{})},
        {"card", [&] { toDevices(); tap("Debit card"); }, false, indexOf(Device{})},
        {"letter", [&] { toDevices(); tap("Activation letter"); }, false, indexOf(LetterState{})},
        {"waiting", toWaiting, false, indexOf(VerifyWaitingState{})},
        {"confirmation code",
         [&] {
             toWaiting();
             m_clock.advance(5s);
             m_clock.advance(5s);
             settle();
         },
         true, indexOf(ActivateWithNoncePageState{})},
        {"user name under its error popup", [&] { tap("Next"); }, false, indexOf(GetUsername{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        m_bloc->add(RestartTarselFlow{});
        settle();
        c.reach();
        const bool popup = m_page->popup() && m_page->popup()->isVisible();
        const std::size_t sent = m_http.sent.size();
        closed = 0;
        handler->handleEscape();
        settle();
        EXPECT_EQ(closed, c.leaves ? 1 : 0);
        EXPECT_EQ(toFirstPage, 0);
        EXPECT_EQ(stateIndex(), c.stateAfter);
        EXPECT_EQ(m_http.sent.size(), sent) << "nothing sent to the bank";
        if (popup)
            EXPECT_FALSE(m_page->popup() && m_page->popup()->isVisible()) << "the popup closed";
    }
}

// A wait on the bank that does not answer is left by the spinner's Cancel, by Escape and by
// the page's back arrow, which stays on under the spinner: the page the request was sent from
// is back, ready for a new try, and the bank's late answer changes nothing. The keyboard is
// on the page during the wait, so a second Enter leaves nothing.
TEST_F(TarselPageTest, AWaitOnTheBankIsLeftByCancelEscapeAndTheBackArrow)
{
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    QApplication::setActiveWindow(m_page.get());
    int closed = 0;
    QObject::connect(m_page.get(), &TarselPage::closeRequested, m_page.get(), [&closed] { ++closed; });
    type("User name", "anna");
    QTest::keyClick(find<QLineEdit>(*m_page, "User name"), Qt::Key_Return);
    settle();
    m_http.clock = &m_clock;
    m_http.delay = 45s; // the bank takes longer than the user will wait
    const std::function<void()> ways[] = {
        [&] { tap("Cancel"); },
        [&] { dynamic_cast<pym_ui::EscapeHandler&>(*m_page).handleEscape(); },
        [&] { tap("Close"); },
    };
    const char* names[] = {"Cancel", "Escape", "back arrow"};
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(names[way]);
        type("PIN", "1234");
        QTest::keyClick(find<QLineEdit>(*m_page, "PIN"), Qt::Key_Return);
        settle();
        ASSERT_TRUE(std::get<GetPin>(m_bloc->state()).isLoading);
        auto* cancel = find<QAbstractButton>(*m_page, "Cancel");
        ASSERT_TRUE(cancel && cancel->isVisible() && cancel->isEnabled()) << "the spinner offers Cancel";
        EXPECT_LT(cancel->fontMetrics().horizontalAdvance(cancel->text()), cancel->width()) << "its label is whole";
        auto* back = find<QAbstractButton>(*m_page, "Close");
        ASSERT_TRUE(back && back->isVisible() && back->isEnabled()) << "the back arrow stays on";
        EXPECT_FALSE(find<QLineEdit>(*m_page, "PIN")->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), m_page.get());
        if (way == 0)
            shot("10_pin_wait_with_cancel");
        QTest::keyClick(m_page.get(), Qt::Key_Return); // a second Enter
        settle();
        ASSERT_TRUE(std::get<GetPin>(m_bloc->state()).isLoading);

        ways[way]();
        settle();
        ASSERT_TRUE(std::holds_alternative<GetPin>(m_bloc->state()));
        EXPECT_FALSE(std::get<GetPin>(m_bloc->state()).isLoading);
        EXPECT_EQ(closed, 0) << "the wait is left, not the flow";
        EXPECT_FALSE(find<QAbstractButton>(*m_page, "Cancel"));
        QLineEdit* pin = find<QLineEdit>(*m_page, "PIN");
        ASSERT_TRUE(pin && pin->isEnabled());
        EXPECT_TRUE(pin->text().isEmpty());
        m_clock.advance(45s); // the bank answers both requests of the left login, late
        m_clock.advance(45s);
        settle();
        EXPECT_TRUE(std::holds_alternative<GetPin>(m_bloc->state())) << "the late answer changed nothing";
        EXPECT_FALSE(m_page->popup());
    }
    m_http.delay = 0ms; // the bank answers again: the login goes on from the same page
    type("PIN", "1234");
    QTest::keyClick(find<QLineEdit>(*m_page, "PIN"), Qt::Key_Return);
    settle();
    EXPECT_TRUE(std::holds_alternative<Device>(m_bloc->state()));
}

// A wait is not a warning. The wait card's spinner holds the shipped picture for waits, which
// has no warning red in it, and draws the whole circle (its track under the turning arc), so
// the picture sits visibly in the middle of it, whichever moment of the turn is drawn.
TEST_F(TarselPageTest, TheWaitCardShowsNoWarningAndItsPictureSitsInTheWholeCircle)
{
    QApplication::setActiveWindow(m_page.get());
    type("User name", "anna");
    QTest::keyClick(find<QLineEdit>(*m_page, "User name"), Qt::Key_Return);
    QApplication::processEvents();
    m_http.clock = &m_clock;
    m_http.delay = 45s;
    type("PIN", "1234");
    QTest::keyClick(find<QLineEdit>(*m_page, "PIN"), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(std::get<GetPin>(m_bloc->state()).isLoading);
    QApplication::processEvents(); // the card takes the size of the scale it is shown at
    QWidget* card = find<QWidget>(*m_page, "Loading");
    ASSERT_TRUE(card && card->isVisible());
    auto* spinner = card->findChild<pym_ui::PymCircularProgress*>();
    auto* picture = card->findChild<pym_ui::PymSvgImage*>();
    ASSERT_TRUE(spinner && picture);

    const QImage drawn = card->grab().toImage();
    const auto warningRed = [](QColor c) { return c.red() >= 180 && c.red() - std::max(c.green(), c.blue()) >= 100; };
    int red = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            red += warningRed(drawn.pixelColor(x, y)) ? 1 : 0;
    EXPECT_EQ(red, 0) << "pixels of warning red in the wait card";

    // the circle: every point of the ring is drawn, not only the turning arc's quarter
    const QRect circle(spinner->mapTo(card, QPoint(0, 0)), spinner->size());
    const QPointF centre = QRectF(circle).center();
    const double ring = std::min(circle.width(), circle.height()) / 2.0 - 2.5;
    int bare = 0;
    for (int degree = 0; degree < 360; degree += 10) {
        const double angle = degree * M_PI / 180.0;
        const QPoint at(qRound(centre.x() + ring * std::cos(angle)), qRound(centre.y() + ring * std::sin(angle)));
        const QColor c = drawn.pixelColor(at);
        bare += c.red() > 245 && c.green() > 245 && c.blue() > 245 ? 1 : 0;
    }
    EXPECT_EQ(bare, 0) << "points of the ring left white (of 36)";

    // the picture's ink sits in the middle of that circle
    const QRect place(picture->mapTo(card, QPoint(0, 0)), picture->size());
    QRect ink;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (c.red() < 200 || c.green() < 200 || c.blue() < 200)
                ink |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(ink.isEmpty()) << "the picture draws nothing";
    EXPECT_NEAR(QRectF(ink).center().x(), centre.x(), 1.5);
    EXPECT_NEAR(QRectF(ink).center().y(), centre.y(), 1.5);
    shot("11_wait_card");
    m_http.delay = 0ms;
    m_clock.advance(2min);
}

// The card page's "empty" error goes as soon as the field has a number, however it came:
// typed, pasted, dropped in, or written by the field itself. A number that is still not
// valid keeps its own error until Continue checks it again.
TEST_F(TarselPageTest, TheEmptyCardNumberErrorGoesOnceTheFieldHasANumberHoweverItCame)
{
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    type("User name", "anna");
    tap("Next");
    type("PIN", "1234");
    tap("Log in");
    tap("Debit card");
    const std::string empty = "Please enter the card number";
    const auto field = [this] { return find<QLineEdit>(*m_page, "Card number"); };
    struct Case
    {
        const char* way;
        std::function<void(QLineEdit&)> fill;
    };
    const Case cases[] = {
        {"typed", [](QLineEdit& edit) { QTest::keyClicks(&edit, "1"); }},
        {"pasted with Ctrl+V",
         [](QLineEdit& edit) {
             QApplication::clipboard()->setText(QStringLiteral("12345678"));
             QTest::keySequence(&edit, QKeySequence::Paste);
         }},
        {"pasted from the menu",
         [](QLineEdit& edit) {
             QApplication::clipboard()->setText(QStringLiteral("12345678"));
             edit.paste();
         }},
        {"dropped",
         [](QLineEdit& edit) {
             QMimeData data;
             data.setText(QStringLiteral("12345678"));
             const QPointF at = QRectF(edit.rect()).center();
             QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&edit, &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&edit, &drop);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        field()->clear();
        QTest::keyClick(field(), Qt::Key_Return); // as Continue (whose guard holds a second tap for a while)
        settle();
        ASSERT_TRUE(textShowing(*m_page, empty)) << "the error is shown first";
        field()->setFocus(Qt::OtherFocusReason);
        c.fill(*field());
        settle();
        EXPECT_FALSE(field()->text().isEmpty());
        EXPECT_FALSE(textShowing(*m_page, empty)) << "with \"" << field()->text().toStdString() << "\" in the field";
    }

    // a number refused as not valid keeps its error while it is edited
    field()->clear();
    QTest::keyClicks(field(), "1");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(textShowing(*m_page, "Card number not valid"));
    QTest::keyClicks(field(), "2");
    EXPECT_TRUE(textShowing(*m_page, "Card number not valid"));
}

} // namespace
} // namespace tarsel
