#include "app/main/modes/home_pages.h"

#include "app/generated/l10n.h"
#include "app/generated/message_catalogue.h"
#include "app/features/home/dashboard_page.h"
#include "app/features/home/edit_users_list_bottom_sheet.h"
#include "app/features/home/home_page.h"
#include "app/generated/qt/qs.h"
#include "bloc/manual_clock.h"
#include "headless_v2/src/ui/headless_v2_screen.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_username_dropdown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>

using namespace app;

namespace {

using sdk_handler::HttpResponseModel;
using sdk_handler::HttpResponseStatus;

// The SDK in front of a server that answers each request with the next queued answer.
class QueuedAnswers : public headless_v2::HeadlessV2Service
{
public:
    explicit QueuedAnswers(std::deque<HttpResponseModel> answers) : m_answers(std::move(answers)) {}

    QCoro::Task<std::optional<headless_v2::ClientData>> getClientData() override
    {
        co_return headless_v2::ClientData{"CLIENT-DATA", "CLIENT-ID"};
    }
    QCoro::Task<std::optional<std::string>> getAccessToken() override { co_return std::nullopt; }
    QCoro::Task<HttpResponseModel> sendHttpRequest(sdk_handler::HttpRequestModel) override
    {
        HttpResponseModel answer = m_answers.front();
        m_answers.pop_front();
        co_return answer;
    }

private:
    std::deque<HttpResponseModel> m_answers;
};

HttpResponseModel failed(HttpResponseStatus status, int code = 0, std::string body = {})
{
    HttpResponseModel answer;
    answer.status = status;
    answer.code = code;
    answer.body = std::vector<std::uint8_t>(body.begin(), body.end());
    return answer;
}

// Every text a person sees on the screen and its popup, and every name a screen reader speaks
// there, in the order the widgets were made.
std::vector<std::string> visibleTexts(QWidget& screen)
{
    std::vector<std::string> texts;
    for (QWidget* widget : screen.findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* entry = qobject_cast<QLineEdit*>(widget))
            text = entry->placeholderText();
        if (!text.trimmed().isEmpty())
            texts.push_back(text.toStdString());
        if (!widget->accessibleName().trimmed().isEmpty() && widget->accessibleName() != text)
            texts.push_back(widget->accessibleName().toStdString());
    }
    return texts;
}

// The answer of a server that sends a page of the flow with this form description.
HttpResponseModel formPage(const std::string& json)
{
    std::string escaped;
    for (const char c : json)
        escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
    const std::string html = "<html><body><form action=\"https://127.0.0.1:1/p\"><input id=\"jsonInput\" value=\""
                             + escaped + "\"></form></body></html>";
    return failed(HttpResponseStatus::success, 200, html);
}

headless_v2::HeadlessV2ConfigModel flowConfig()
{
    return headless_v2::HeadlessV2ConfigModel::fromJsonText(
        R"({"useHeadlessV2":true,"redirectUrl":"corvane://signed-in","baseAuthUrl":"https://127.0.0.1:1/authorize",)"
        R"("scope":"openid","clientIds":{"login":"l","subsequentLogin":"s","removeDevice":"r","changePin":"c",)"
        R"("removeUserAuth":"u","forgotPin":"f"}})");
}

headless_v2::HeadlessV2Screen::Inputs signInInputs(const QS& texts, const HttpResponseModel& answer)
{
    headless_v2::HeadlessV2Screen::Inputs inputs;
    inputs.config = flowConfig();
    inputs.scope = headless_v2::JsonFormScope::login;
    inputs.service = std::make_shared<QueuedAnswers>(std::deque<HttpResponseModel>{answer});
    inputs.textConfig = headlessTexts(texts);
    inputs.showMenu = [] {}; // the signed-out sign-in has its menu
    return inputs;
}

// What the server-driven sign-in shows in place of a page it could not have, with the host's
// texts of this language.
std::vector<std::string> failurePageTexts(const QS& texts, const HttpResponseModel& answer)
{
    bloc::ManualClock clock;
    headless_v2::HeadlessV2Screen screen(signInInputs(texts, answer), clock);
    screen.resize(480, 860);
    screen.show();
    QApplication::processEvents(); // the popup's placing
    EXPECT_TRUE(screen.cubit().state().offersRetry);
    EXPECT_TRUE(screen.popup() != nullptr);
    return visibleTexts(screen);
}

// Whether `shown` is `text` of the catalogue with its placeholder filled: "%d" by a number,
// "%s" by any text; a text that ends in a blank (the words before a countdown) followed by the
// time left.
bool fills(const std::string& text, const std::string& shown)
{
    const auto digitsOnly = [](std::string_view part, std::string_view also) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [also](char c) {
            return (c >= '0' && c <= '9') || also.find(c) != std::string_view::npos;
        });
    };
    for (const char* placeholder : {"%d", "%s"}) {
        const std::size_t at = text.find(placeholder);
        if (at == std::string::npos)
            continue;
        const std::string before = text.substr(0, at);
        const std::string after = text.substr(at + 2);
        if (shown.size() <= before.size() + after.size() || !shown.starts_with(before) || !shown.ends_with(after))
            return false;
        const std::string_view value =
            std::string_view(shown).substr(before.size(), shown.size() - before.size() - after.size());
        return placeholder == std::string_view("%s") || digitsOnly(value, "");
    }
    return text.ends_with(' ') && shown.starts_with(text) && digitsOnly(std::string_view(shown).substr(text.size()), ":");
}

// The keys of the catalogue whose English text, its numbers filled in, is `english`.
std::vector<MessageKey> keysShowing(const std::string& english)
{
    std::vector<MessageKey> keys;
    for (std::size_t i = 0; i < kMessageKeyCount; ++i) {
        const auto key = static_cast<MessageKey>(i);
        const std::string text(messagesEn().text(key).value_or(""));
        if (!text.empty() && (text == english || fills(text, english)))
            keys.push_back(key);
    }
    return keys;
}

// Whether the English text is one of the catalogue's, its numbers filled in.
bool inCatalogue(const std::string& english)
{
    return !keysShowing(english).empty();
}

// Whether the catalogue has this English text in another form in the language: then the
// language's page must not show it in English.
bool translated(const MessageTable& table, const std::string& english)
{
    const auto keys = keysShowing(english);
    return std::any_of(keys.begin(), keys.end(), [&](MessageKey key) { return table.text(key) != messagesEn().text(key); });
}

// Every text of a form description: the server's own, shown as they stand in any language.
void serverTexts(const QJsonValue& value, std::set<std::string>& texts)
{
    if (value.isString())
        texts.insert(value.toString().toStdString());
    for (const QJsonValue& item : value.toArray())
        serverTexts(item, texts);
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        serverTexts(*it, texts);
}

// A page of the flow with this form, as the host of this language shows it, after `act`.
std::vector<std::string> formPageTexts(const QS& texts, const std::string& form,
                                       const std::function<void(headless_v2::HeadlessV2Screen&, bloc::ManualClock&)>& act)
{
    auto inputs = signInInputs(texts, formPage(form));
    inputs.scope = headless_v2::JsonFormScope::subsequentLogin;
    inputs.users = {"ann@example.com", "bob@example.com"};
    inputs.userIdHeader = "ann@example.com";
    inputs.onAddUser = [] {};
    inputs.onEditUsers = [] {};
    bloc::ManualClock clock;
    headless_v2::HeadlessV2Screen screen(std::move(inputs), clock);
    screen.resize(480, 860);
    screen.show();
    QApplication::processEvents();
    EXPECT_TRUE(screen.cubit().currentForm().has_value());
    if (act)
        act(screen, clock);
    QApplication::processEvents(); // a popup's placing
    return visibleTexts(screen);
}

} // namespace

// The page in place of one that could not be had, and the popup that says why, in German,
// French and Italian: no text stays in English where the catalogue has it in the language, and
// none comes from outside the catalogue (only the bank's logo and the back arrow are no words).
TEST(HeadlessTextsTest, TheFailedPageAndItsPopupSpeakTheInterfaceLanguage)
{
    const std::set<std::string> marks = {"VORLEX", "<"};
    const struct
    {
        const char* what;
        HttpResponseModel answer;
    } failures[] = {
        {"no answer in time", failed(HttpResponseStatus::timeout)},
        {"unreachable", failed(HttpResponseStatus::serverNotRechable)},
        {"a refused TLS handshake", failed(HttpResponseStatus::sslHandshakeFailed)},
        {"an error status", failed(HttpResponseStatus::success, 502, "<html>Bad gateway</html>")},
        {"a page that cannot be read", failed(HttpResponseStatus::success, 200, "\xff\xfe")},
    };
    Localizations englishTexts;
    const QS english(englishTexts.load(Locale{"en", std::nullopt, std::nullopt}));
    for (const MessageTable* table : {&messagesDe(), &messagesFr(), &messagesIt()}) {
        Localizations languageTexts;
        const QS texts(languageTexts.load(Locale{std::string(table->localeName), std::nullopt, std::nullopt}));
        for (const auto& failure : failures) {
            SCOPED_TRACE(std::string(table->localeName) + ", " + failure.what);
            const auto inEnglish = failurePageTexts(english, failure.answer);
            const auto shown = failurePageTexts(texts, failure.answer);
            ASSERT_EQ(shown.size(), inEnglish.size());
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (marks.contains(inEnglish[i]))
                    continue;
                EXPECT_TRUE(inCatalogue(inEnglish[i])) << "not from the catalogue: " << inEnglish[i];
                if (shown[i] == inEnglish[i])
                    EXPECT_FALSE(translated(*table, inEnglish[i])) << "left in English: " << shown[i];
            }
        }
    }
}

// The pages of the flow with the controls that carry texts of our own (a password's show and
// hide, the user list with its add and remove rows, a code's resend and its countdown, the
// delete-account confirmation, the popup of an expired code, and the labels of a form that
// gave none), in German, French and Italian: the form's own texts stand as the server sent
// them; every other text is the catalogue's, in the language where the catalogue has it so.
TEST(HeadlessTextsTest, TheFormPagesSpeakTheInterfaceLanguageAroundTheServersTexts)
{
    using Screen = headless_v2::HeadlessV2Screen;
    const auto openPicker = [](Screen& screen, bloc::ManualClock&) {
        auto* picker = screen.findChild<pym_ui::PymUsernameDropdown*>();
        ASSERT_TRUE(picker);
        picker->setOpen(true);
    };
    const auto tapEye = [](Screen& screen, bloc::ManualClock&) {
        auto* eye = screen.findChild<pym_ui::PymIconButton*>();
        ASSERT_TRUE(eye);
        QTest::mouseClick(eye, Qt::LeftButton);
    };
    const std::string pinForm = R"({"formId":"subsequent-pin","formDisplayHeader":true,)"
                                R"("formDisplayTitle":{"en":"Welcome back"},"formInputs":[)"
                                R"({"key":"user","type":"username","name":{"en":"User"},"value":"ann@example.com"},)"
                                R"({"key":"pin","type":"password","name":{"en":"PIN"}}],)"
                                R"("formDisplayButtons":[{"text":{"en":"Sign in"},"action":"submit"}]})";
    const struct
    {
        const char* what;
        std::string form;
        std::function<void(Screen&, bloc::ManualClock&)> act;
    } pages[] = {
        {"a password field", pinForm, {}},
        {"a password shown", pinForm, tapEye},
        {"the user list with add and remove", pinForm, openPicker},
        {"a code's countdown to its resend",
         R"({"formId":"code","formInputs":[{"key":"otp","type":"otp","placeholder":{"en":"Enter the code"}}]})", {}},
        {"a code's resend", R"({"formId":"code","formInputs":[{"key":"otp","type":"otp","attributes":{)"
                            R"("resendCodeModel":{"resend":true,"timer":0}}}]})", {}},
        {"the popup of an expired code",
         R"({"formId":"code","formInputs":[{"key":"otp","type":"otp","attributes":{"otpExpiry":2}}]})",
         [](Screen& screen, bloc::ManualClock& clock) {
             clock.advance(std::chrono::seconds(3));
             EXPECT_TRUE(screen.popup() != nullptr);
         }},
        {"the delete-account confirmation",
         R"({"formId":"delete-account","formInputs":[{"key":"sym","type":"symbol","name":{"en":"Sure?"}}],)"
         R"("formDisplayButtons":[{"text":{"en":"Delete"},"action":"submit"}]})", {}},
        {"a form without labels",
         R"({"formId":"terms","formInputs":[{"key":"accept","type":"checkbox"},)"
         R"({"key":"more","type":"button","value":"outlined","attributes":{"actionButton":{"text":{},"action":"forgotPin"}}}],)"
         R"("formDisplayButtons":[{"text":{},"action":"submit"}]})", {}},
    };
    const std::set<std::string> marks = {"VORLEX", "<", "✓", "⇕"};
    Localizations englishTexts;
    const QS english(englishTexts.load(Locale{"en", std::nullopt, std::nullopt}));
    for (const MessageTable* table : {&messagesDe(), &messagesFr(), &messagesIt()}) {
        Localizations languageTexts;
        const QS texts(languageTexts.load(Locale{std::string(table->localeName), std::nullopt, std::nullopt}));
        for (const auto& page : pages) {
            SCOPED_TRACE(std::string(table->localeName) + ", " + page.what);
            std::set<std::string> theServers = {"ann@example.com", "bob@example.com"};
            serverTexts(QJsonDocument::fromJson(QByteArray::fromStdString(page.form)).object(), theServers);
            const auto inEnglish = formPageTexts(english, page.form, page.act);
            const auto shown = formPageTexts(texts, page.form, page.act);
            ASSERT_EQ(shown.size(), inEnglish.size());
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (marks.contains(inEnglish[i]) || theServers.contains(inEnglish[i])) {
                    EXPECT_EQ(shown[i], inEnglish[i]);
                    continue;
                }
                EXPECT_TRUE(inCatalogue(inEnglish[i])) << "not from the catalogue: " << inEnglish[i];
                if (shown[i] == inEnglish[i])
                    EXPECT_FALSE(translated(*table, inEnglish[i])) << "left in English: " << shown[i];
            }
        }
    }
}

namespace {

// The start state as the user list sees it: two users, nothing asked of it.
class TwoUsers : public home::AppInitHolder
{
public:
    TwoUsers() : home::AppInitHolder(state()) {}
    static app::LoginRequired state()
    {
        app::LoginRequired users;
        users.users = {std::make_shared<const app::UserDetails>(app::UserDetails{"u1", "t1", "ann@example.com"}),
                       std::make_shared<const app::UserDetails>(app::UserDetails{"u2", "t1", "bob@example.com"})};
        users.selectedUser = users.users[0];
        return users;
    }

protected:
    void onEvent(app::AppInitEvent) override {}
};

// The signed-in dashboard with its menu open, and the user list with its confirmation open,
// as the host of this language shows them.
std::vector<std::string> accountPagesTexts(const QS& texts)
{
    home::DashboardPage::Inputs inputs;
    inputs.fullName = QStringLiteral("Ann Muster");
    inputs.deviceName = QStringLiteral("Laptop");
    inputs.textConfig = headlessTexts(texts);
    inputs.menuTexts = menuTexts(texts);
    inputs.content = texts.dashboard_screen_content();
    inputs.version = QStringLiteral("1.2.3");
    inputs.buildText = QStringLiteral("3");
    bloc::ManualClock clock;
    home::DashboardPage dashboard(std::move(inputs), clock);
    dashboard.resize(480, 860);
    dashboard.show();
    dashboard.openMenu();
    QApplication::processEvents();
    std::vector<std::string> shown = visibleTexts(dashboard);

    TwoUsers appInit;
    home::EditUsersListBottomSheet::Inputs list;
    list.users = TwoUsers::state().users;
    list.texts = headlessTexts(texts);
    home::EditUsersListBottomSheet sheet(std::move(list), appInit);
    sheet.resize(480, 860);
    sheet.show();
    sheet.onTap(0);
    QApplication::processEvents();
    for (const auto& text : visibleTexts(sheet))
        shown.push_back(text);
    return shown;
}

} // namespace

// The server-driven mode's pages around its flows in German, French and Italian: the dashboard
// and its menu, the user list and the confirmation of a removal. The names of the user, the
// device and the users, and the version, stand as they are; every other text is the catalogue's,
// in the language where the catalogue has it so.
TEST(HeadlessTextsTest, TheDashboardAndTheUserListSpeakTheInterfaceLanguage)
{
    const std::set<std::string> theirs = {"Ann Muster", "ann@example.com", "bob@example.com", "1.2.3 (3)", "1.2.3", "3"};
    Localizations englishTexts;
    const QS english(englishTexts.load(Locale{"en", std::nullopt, std::nullopt}));
    const auto inEnglish = accountPagesTexts(english);
    for (const MessageTable* table : {&messagesDe(), &messagesFr(), &messagesIt()}) {
        SCOPED_TRACE(std::string(table->localeName));
        Localizations languageTexts;
        const QS texts(languageTexts.load(Locale{std::string(table->localeName), std::nullopt, std::nullopt}));
        const auto shown = accountPagesTexts(texts);
        ASSERT_EQ(shown.size(), inEnglish.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (theirs.contains(inEnglish[i]))
                continue;
            // the device's name follows the dashboard's words
            const std::string english = inEnglish[i].ends_with("Laptop") ? inEnglish[i].substr(0, inEnglish[i].size() - 6)
                                                                          : inEnglish[i];
            EXPECT_TRUE(inCatalogue(english)) << "not from the catalogue: " << inEnglish[i];
            if (shown[i] == inEnglish[i])
                EXPECT_FALSE(translated(*table, english)) << "left in English: " << shown[i];
        }
    }
}

namespace {

// The start state as the home page sees it: set by the test, nothing asked of it.
class SetStartState : public home::AppInitHolder
{
public:
    SetStartState() : home::AppInitHolder(app::AppSdkInitializing{}) {}
    void set(app::AppInitState state) { emit_(std::move(state)); }

protected:
    void onEvent(app::AppInitEvent) override {}
};

// The server-driven home page while a restart waits for the undoing of a sign-in that did not
// complete, as the host of this language shows it.
std::vector<std::string> restartBehindASignInTexts(const QS& texts)
{
    bloc::ManualClock clock;
    home::HomeEnvironment env;
    env.clock = &clock;
    env.readConfig = [] { return std::optional(flowConfig()); };
    env.textConfig = headlessTexts(texts);
    SetStartState appInit;
    home::HomePage page(std::move(env), appInit);
    page.resize(480, 860);
    page.show();
    appInit.set(app::AppSdkInitializing{true});
    QApplication::processEvents();
    return visibleTexts(page);
}

} // namespace

// A restart that waits for a sign-in's undoing (one the user left, or that failed after the SDK
// took its code) says so in each of the four languages, in the catalogue's words; the spinner's
// name is the catalogue's too.
TEST(HeadlessTextsTest, ARestartBehindASignInSaysWhatItWaitsForInTheInterfaceLanguage)
{
    Localizations englishTexts;
    const QS english(englishTexts.load(Locale{"en", std::nullopt, std::nullopt}));
    for (const MessageTable* table : {&messagesEn(), &messagesDe(), &messagesFr(), &messagesIt()}) {
        SCOPED_TRACE(std::string(table->localeName));
        Localizations languageTexts;
        const QS texts(languageTexts.load(Locale{std::string(table->localeName), std::nullopt, std::nullopt}));
        const auto shown = restartBehindASignInTexts(texts);
        EXPECT_EQ(shown, (std::vector<std::string>{texts.serverForm_loadingName().toStdString(),
                                                   texts.serverForm_signInUndone().toStdString()}));
        if (table != &messagesEn())
            EXPECT_NE(texts.serverForm_signInUndone(), english.serverForm_signInUndone()) << "left in English";
    }
}
