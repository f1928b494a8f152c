#pragma once

#include "tarsel_data/login_requests.h"
#include "tarsel_data/http_requester.h"
#include "tarsel_domain/tarsel_repository.h"
#include "web_address/cookie_jar.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <stop_token>

namespace tarsel_data {

// Plays the browser for the bank's web login: fetches and posts its forms one step at a
// time through the SDK, keeps the cookies (per origin) and the address of the next form, and
// reads each answer. One instance serves the whole run; getPages and the user-name step
// start a login afresh.
//
// Stricter than a browser would need to be, because the pages are outside input:
// - a form's action is resolved against the address of the page that carried it;
// - the PIN and the card number go only to the start address's origin over https
//   (plain http only on loopback);
// - an answer with an HTTP error status, or with an error element that cannot be read,
//   fails the step even when the page has no readable error record;
// - getActivationCode reports every error as a failure instead of raising;
// - an operation whose wait the user left sends no further request, and the answer to the
//   request already out changes nothing here: it is dropped before its cookies or its form
//   address are read. (The SDK cannot take back a request it carries out; its answer still
//   comes, and is thrown away.)
class TarselRepoImpl : public tarsel_domain::TarselRepository
{
public:
    using LocaleName = std::function<std::string()>;
    // The wall clock the cookies expire on (the application's injected clock).
    using Now = std::function<QDateTime()>;

    TarselRepoImpl(std::string startUrl, HttpRequester& sdk, std::vector<std::uint8_t> requestBytes,
                   LocaleName localeName = platformLocaleName, Now now = &QDateTime::currentDateTimeUtc);
    ~TarselRepoImpl() override;

    // Called on the implementation itself (the tests), an operation runs for a wait that is
    // never left.
    QCoro::Task<tarsel_domain::Either<PageConfigModel>> getPages(std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<bool>> submitUsername(std::string username, std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<tarsel_domain::PinResult>> submitPin(std::vector<std::string> pin,
                                                                           std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<bool>> sendLetter(std::string id, std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<bool>> submitCard(std::string cardNumber, std::string master, std::string visa,
                                                        std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<tarsel_domain::SendTransactionResponseResult>>
    sendTransaction(std::string deviceId, std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<std::optional<std::string>>> checkTransactionStatus(
        std::string status, std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<bool>> handlePoolerTimeout(std::string status, std::string deviceTimeout,
                                                                 std::string transactionTimeout, std::string deviceId,
                                                                 std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<bool>> cancelTransaction(std::string status, std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<bool>> submitNonceValue(std::string nonce, std::stop_token wait = {}) override;
    QCoro::Task<tarsel_domain::Either<std::optional<std::string>>> getActivationCode(
        std::stop_token wait = {}) override;

    // Starts the login afresh at the start address (new cookies); its result is not used.
    QCoro::Task<tarsel_domain::Either<bool>> initialRequest(std::stop_token wait = {});

    // For tests: what the next form post targets and the cookie header it would carry.
    [[nodiscard]] const std::optional<std::string>& actionUrl() const { return m_actionUrl; }
    [[nodiscard]] std::string cookieFor(const std::string& url) const;

    struct Answer;

private:
    enum class Read { statusOnly, formAndCookies, withErrorCheck };
    enum class Cookies { extend, replace };
    struct Step;

    QCoro::Task<Answer> send(Step step, std::stop_token wait);
    [[nodiscard]] std::string requireActionUrl() const;
    [[nodiscard]] web_address::CookieTime cookieTime() const;

    const std::string m_startUrl;
    HttpRequester& m_sdk;
    const std::vector<std::uint8_t> m_requestBytes;
    const LocaleName m_localeName;
    const Now m_now;
    web_address::CookieJar m_cookies;
    std::optional<std::string> m_actionUrl;
};

} // namespace tarsel_data
