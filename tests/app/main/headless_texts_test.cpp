#include "app/main/modes/home_pages.h"

#include "app/generated/l10n.h"
#include "app/generated/message_catalogue.h"
#include "app/generated/qt/qs.h"
#include "bloc/manual_clock.h"
#include "headless_v2/src/ui/headless_v2_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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

// Every text a person sees on the screen and its popup, in the order the widgets were made.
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
        if (!text.trimmed().isEmpty())
            texts.push_back(text.toStdString());
    }
    return texts;
}

// What the server-driven sign-in shows in place of a page it could not have, with the host's
// texts of this language.
std::vector<std::string> failurePageTexts(const QS& texts, const HttpResponseModel& answer)
{
    headless_v2::HeadlessV2Screen::Inputs inputs;
    inputs.config = headless_v2::HeadlessV2ConfigModel::fromJsonText(
        R"({"useHeadlessV2":true,"redirectUrl":"corvane://signed-in","baseAuthUrl":"https://127.0.0.1:1/authorize",)"
        R"("scope":"openid","clientIds":{"login":"l","subsequentLogin":"s","removeDevice":"r","changePin":"c",)"
        R"("removeUserAuth":"u","forgotPin":"f"}})");
    inputs.scope = headless_v2::JsonFormScope::login;
    inputs.service = std::make_shared<QueuedAnswers>(std::deque<HttpResponseModel>{answer});
    inputs.textConfig = headlessTexts(texts);
    inputs.showMenu = [] {}; // the signed-out sign-in has its menu
    bloc::ManualClock clock;
    headless_v2::HeadlessV2Screen screen(std::move(inputs), clock);
    screen.resize(480, 860);
    screen.show();
    QApplication::processEvents(); // the popup's placing
    EXPECT_TRUE(screen.cubit().state().offersRetry);
    EXPECT_TRUE(screen.popup() != nullptr);
    return visibleTexts(screen);
}

// Whether the catalogue has this English text in another form in the language: then the
// language's page must not show it in English.
bool translated(const MessageTable& table, const std::string& english)
{
    for (std::size_t i = 0; i < kMessageKeyCount; ++i) {
        const auto key = static_cast<MessageKey>(i);
        if (messagesEn().text(key) == english && table.text(key) != english)
            return true;
    }
    return false;
}

// Whether the English text is one of the catalogue's, its numbers filled in.
bool inCatalogue(const std::string& english)
{
    for (std::size_t i = 0; i < kMessageKeyCount; ++i) {
        const std::string text(messagesEn().text(static_cast<MessageKey>(i)).value_or(""));
        const std::size_t number = text.find("%d");
        if (number == std::string::npos) {
            if (text == english)
                return true;
            continue;
        }
        const std::string before = text.substr(0, number);
        const std::string after = text.substr(number + 2);
        if (english.size() > before.size() + after.size() && english.starts_with(before) && english.ends_with(after)
            && std::all_of(english.begin() + static_cast<std::ptrdiff_t>(before.size()),
                           english.end() - static_cast<std::ptrdiff_t>(after.size()),
                           [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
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
