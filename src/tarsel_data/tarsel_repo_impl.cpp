/*
 * Walks a login through the server's HTML forms, one request at a time. An operation describes its
 * request as a Step, has `send` carry it out, then checks the Answer and picks its result from the
 * page or the headers. The steps are linked by shared state that `send` renews: the form address
 * of the last page and the cookies. That makes order matter: a start page must have been read
 * before the other operations have an address to post to. Inside, errors are thrown; each
 * operation catches them and returns them as the failed side of its Either.
 */
#include "tarsel_data/tarsel_repo_impl.h"

#include "common/errors.h"
#include "web_address/encoding.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace tarsel_data {

using tarsel_domain::BackendFailure;
using tarsel_domain::Either;
using tarsel_domain::EventFailure;
using tarsel_domain::HttpRequestTimeoutFailure;
using tarsel_domain::PinResult;
using tarsel_domain::SendTransactionResponseResult;
using tarsel_domain::TarselFailure;

namespace {

// Matches the name in any letter case: `Set-Cookie` is lowered character by character and compared
// with the lowercase constant. The length is compared first because std::equal would otherwise
// read past the end of `kName` for a longer name.
bool isSetCookieHeader(std::string_view name)
{
    constexpr std::string_view kName = "set-cookie";
    return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
               // The cast is needed because std::tolower is undefined for a negative char, which a
               // non-ASCII byte can be.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

namespace {

using login::HeaderSet;
using web_address::formEncode;

// A step that ended the operation with one of the protocol's own failures.
struct StepFailure
{
    // Handed to the caller unchanged by `failureOf`, so a timeout or a backend error keeps its own
    // kind.
    TarselFailure failure;
};

// Ends an operation whose wait the user left, before it sends or keeps anything more.
void stopIfLeft(const std::stop_token& wait)
{
    if (wait.stop_requested())
        throw StepFailure{EventFailure{std::string("The user left the wait")}};
}

// Turns the exception in flight into a failure value by rethrowing it and sorting it by type.
// Handlers are tried from the top, so the specific ones must stay above std::exception. `error`
// must not be null; the callers pass std::current_exception() from inside a catch block, where it
// is set.
TarselFailure failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StepFailure& step) {
        return step.failure;
    } catch (const common::Error& e) {
        return EventFailure{e.toString()};
    } catch (const common::Exception& e) {
        return EventFailure{e.toString()};
    } catch (const std::exception& e) {
        return EventFailure{std::string(e.what())};
    } catch (...) {
        return EventFailure{std::string("Unknown error")};
    }
}

// The value of the first header named exactly `name`; a list without one raises, as the
// protocol expects the header on these answers.
std::optional<std::string> headerValue(const Headers& headers, std::string_view name)
{
    // An answer without a header list gives nullopt and does not raise; a header that is there
    // without a value gives an empty string.
    if (!headers)
        return std::nullopt;
    for (const auto& [key, value] : *headers) {
        if (key == name)
            return value.value_or(std::string());
    }
    throw common::StateError("No element");
}

// Makes the form's address absolute, measured from the address the request went to. Without a page
// or an action the result is nullopt, which `send` stores too: the old address is then forgotten
// and the next `requireActionUrl` raises.
std::optional<std::string> resolvedAction(const HtmlDocument* page, const web_address::Url& base)
{
    if (!page)
        return std::nullopt;
    const std::optional<std::string> action = html_reader::parseActionUrl(*page);
    if (!action)
        return std::nullopt;
    return web_address::resolveUrl(base, web_address::Url::parse(*action)).toString();
}

// A page without a configuration reads as an empty object, so `readPageConfig` still has valid
// JSON to parse.
std::string pageConfigText(const HtmlDocument* page)
{
    if (!page)
        return "{}";
    return html_reader::parseJsonFromHttpResponse(*page).value_or("{}");
}

// A missing page and a page without a reference end the same way, with a StateError, since the
// follow-up request cannot be built without one.
std::string referenceOf(const HtmlDocument* page)
{
    std::optional<std::string> reference;
    if (page)
        reference = html_reader::getRefId(*page);
    if (!reference)
        throw common::StateError("The status answer has no reference");
    return *reference;
}

// Narrows a window from both ends. For " ok\r\n" (five characters) `start` moves to 1 and `end` to
// 3, leaving "ok". Text of blanks alone ends with `start == end` and gives an empty string; the
// `end > start` bound keeps the second loop from running below the window.
std::string trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

} // namespace

// What an operation gets back from `send`: the raw answer, its body parsed once as a page, and the
// address that was asked for.
struct TarselRepoImpl::Answer
{
    HttpResponseModel response;
    std::shared_ptr<HtmlDocument> page; // null when the answer had no body
    std::string url;
};

// One request and how its answer is to be read. The defaults fit the usual step, a post whose
// answer supplies the next form address and adds cookies. The operations fill the fields by
// position, so a field inserted in the middle would shift their values; the two flags are set by
// name afterwards.
struct TarselRepoImpl::Step
{
    HttpMethod method = HttpMethod::post;
    std::string url;
    std::optional<std::string> body;
    HeaderSet headers = HeaderSet::b;
    Read read = Read::formAndCookies;
    Cookies cookies = Cookies::extend;
    bool secret = false;  // the body holds a PIN or a card number
    bool endsFlow = false; // the answer carries the activation code
};

// The locale and the clock are kept as callables and asked again for each request, so a changed
// language takes effect with the next one.
TarselRepoImpl::TarselRepoImpl(std::string startUrl, HttpRequester& sdk, std::vector<std::uint8_t> requestBytes,
                               LocaleName localeName, Now now)
    : m_startUrl(std::move(startUrl)), m_sdk(sdk), m_requestBytes(std::move(requestBytes)),
      m_localeName(std::move(localeName)), m_now(std::move(now))
{
}

// Storing and sending cookies both take their time from here, so expiry is judged by the one clock
// passed in, in whole seconds.
web_address::CookieTime TarselRepoImpl::cookieTime() const
{
    return web_address::CookieTime(std::chrono::seconds(m_now().toSecsSinceEpoch()));
}

TarselRepoImpl::~TarselRepoImpl() = default;

// An address that cannot be parsed gets no cookies; that is not an error here.
std::string TarselRepoImpl::cookieFor(const std::string& url) const
{
    const auto address = web_address::parseWebAddress(url);
    return address ? m_cookies.header(*address, cookieTime()) : std::string();
}

// Returns a copy, so a Step keeps its address while `send` replaces the member with the next
// page's. The operations call this inside their try block, where the error becomes a failure
// result.
std::string TarselRepoImpl::requireActionUrl() const
{
    if (!m_actionUrl)
        throw common::StateError("The last page had no form address");
    return *m_actionUrl;
}

// Sends one request and reads the answer's status (reading step 1) and, unless the step
// reads the status only, its form address and cookies (step 2). Nothing is sent for a wait
// the user left, and an answer that comes after they left it is dropped unread.
QCoro::Task<TarselRepoImpl::Answer> TarselRepoImpl::send(Step step, std::stop_token wait)
{
    stopIfLeft(wait);
    const web_address::Url target = web_address::Url::parse(step.url);
    // The checks below compare servers, so an address without a scheme or a host is turned away
    // first.
    if (!target.scheme || !target.authority)
        throw common::FormatException("Not an absolute address");
    // The address usually comes from the last page's form, so it is held against the start address
    // before a PIN or card number goes into a request. A refusal throws, and nothing is sent.
    if (step.secret && !login::isBankServer(step.url, m_startUrl))
        throw StepFailure{EventFailure{"Refused to send a secret to " + target.host()}};
    // a page's form may point anywhere; the code that ends the flow is the bank's word alone
    if (step.endsFlow && !login::isBankServer(step.url, m_startUrl))
        throw StepFailure{EventFailure{"Refused to take the activation code from " + target.host()}};

    HttpRequestModel request;
    request.url = step.url;
    request.method = step.method;
    request.body = std::move(step.body);
    request.bytes = m_requestBytes;
    request.headers = login::headers(step.headers, cookieFor(step.url), login::requestLanguage(m_localeName()));
    HttpResponseModel response;
    // The body is wiped on both ways out: here when the request throws, below when it returns. The
    // rethrow lets the operation's own catch see the original error.
    try {
        response = co_await m_sdk.createHttpRequest(request);
    } catch (...) {
        if (request.body)
            login::wipe(*request.body);
        throw;
    }
    if (request.body)
        login::wipe(*request.body); // the PIN or card number is not kept past its request
    stopIfLeft(wait); // the user left while the bank was answering

    // Only a timeout has a failure kind of its own. An unreachable server, a failed handshake and
    // any other failure all become an EventFailure without text.
    if (response.status == HttpResponseStatus::timeout)
        throw StepFailure{HttpRequestTimeoutFailure{}};
    if (response.status != HttpResponseStatus::success)
        throw StepFailure{EventFailure{}};

    // The response is moved into the answer first, so the body must be read from `answer.response`
    // from here on.
    Answer answer{std::move(response), nullptr, step.url};
    if (answer.response.body)
        answer.page = std::make_shared<HtmlDocument>(*answer.response.body);
    // Leaves the form address and the cookies as they were and passes no judgement on the HTTP
    // code; the caller has to check it, as `activationCodeOf` does.
    if (step.read == Read::statusOnly)
        co_return answer;

    // An error page without a form fails by its status, not by the missing form.
    if (answer.response.statusCode >= 400 && (!answer.page || !answer.page->selectFirst("form")))
        throw StepFailure{EventFailure{"HTTP status " + std::to_string(answer.response.statusCode)}};
    // (no conditional expressions with temporaries here: GCC 12 destroys them twice in coroutines)
    m_actionUrl = resolvedAction(answer.page.get(), target);
    // Must come before the loop below, or the new cookies would be lost as well. The restarting
    // operations emptied the jar before sending; this clears whatever was stored while the answer
    // was awaited.
    if (step.cookies == Cookies::replace)
        m_cookies.clear();
    // Cookies are stored under the address that was requested. Headers are walked as a list
    // because an answer may carry several Set-Cookie lines, and each is stored separately; entries
    // without a name or a value are skipped.
    if (const auto from = web_address::parseWebAddress(step.url); from && answer.response.headers) {
        for (const auto& [name, value] : *answer.response.headers) {
            if (name && value && isSetCookieHeader(*name))
                m_cookies.store(*from, *value, cookieTime());
        }
    }
    co_return answer;
}

namespace {

// Reading step 3, and the stricter rule for error statuses.
void checkAnswer(const HttpResponseModel& response, const HtmlDocument* page, bool errorRecord)
{
    // The error record is looked at before the status, so a page with code 400 and a readable
    // record reports the server's own error, not just "HTTP status 400". A record that is present
    // but unreadable still fails the step, even with code 200.
    if (errorRecord && page) {
        const ErrorElement error = html_reader::findErrorJson(*page);
        if (error.record)
            throw StepFailure{BackendFailure{*error.record}};
        if (error.present)
            throw StepFailure{EventFailure{std::string("The page's error record cannot be read")}};
    }
    // Codes below 400, redirects included, pass. For answers whose page was read, `send` has
    // already failed error codes without a form, so what arrives here with such a code does have
    // one.
    if (response.statusCode >= 400)
        throw StepFailure{EventFailure{"HTTP status " + std::to_string(response.statusCode)}};
}

} // namespace


namespace {

// Text such as `[1]` is valid JSON but not a configuration, so it is refused before `fromJson`
// sees it.
PageConfigModel readPageConfig(const HtmlDocument* page)
{
    const Json value = Json::parse(pageConfigText(page));
    if (!value.is_object())
        throw common::FormatException("The page configuration is not an object");
    return PageConfigModel::fromJson(value);
}

// Joins the PIN's characters into one form field, so {"1", "2", "3", "4"} gives `pin=1234`. The
// vector is taken by reference so that the caller's own strings are wiped as they are read, and
// the joined text is wiped once encoded. The returned body still holds the PIN; wiping it is left
// to `submitPin` and `send`.
std::string pinBody(std::vector<std::string>& pin)
{
    std::string joined;
    for (std::string& character : pin) {
        joined += character;
        login::wipe(character);
    }
    std::string body = "pin=" + formEncode(joined);
    login::wipe(joined);
    return body;
}

// All three numbers are encoded before the wipe; the other order would send wiped values.
std::string cardBody(std::string& number, std::string& master, std::string& visa)
{
    std::string body = "cardType=on&cardNumber=" + formEncode(number) + "&cardNumberMaster=" + formEncode(master) +
                       "&cardNumberVisa=" + formEncode(visa);
    // The list holds pointers because a list of strings would hold copies, and the caller's
    // numbers would stay in memory.
    for (std::string* secret : {&number, &master, &visa})
        login::wipe(*secret);
    return body;
}

bool needsLoader(const HtmlDocument* page)
{
    return page && html_reader::shouldSetLoader(*page);
}

// An answer without a page gives an empty result, not a failure.
PinResult pinResult(const HtmlDocument* page)
{
    PinResult result;
    if (page) {
        result.devices = html_reader::extractDeviceList(*page);
        result.isLetterFlow = html_reader::isLetterFlowSuccess(*page);
    }
    return result;
}

// An answer that passed the status check is not enough: the letter counts as sent only when the
// page shows the success form.
void requireLetterForm(const HtmlDocument* page)
{
    if (!page || !html_reader::isLetterFlowSuccess(*page))
        throw StepFailure{EventFailure{}};
}

// The timeouts can only come from the page, so an answer without a body raises and the transaction
// is not triggered.
PoolerTimeoutModel timeoutsOf(const HtmlDocument* page)
{
    if (!page)
        throw common::StateError("The device answer has no body");
    return html_reader::getPoolerTimeoutValue(*page);
}

// The status header is required once there is a header list, since `headerValue` raises without
// it; with no list at all the status is empty. Each timeout falls back to the default separately,
// so a page may supply just one.
SendTransactionResponseResult triggerResult(const Headers& headers, const PoolerTimeoutModel& timeouts)
{
    SendTransactionResponseResult result;
    result.transactionStatus = headerValue(headers, "transaction_status").value_or("");
    result.transactionTimeout = timeouts.transactionTimeout.value_or(std::string(login::kDefaultTimeout));
    result.deviceTimeout = timeouts.deviceTimeout.value_or(std::string(login::kDefaultTimeout));
    return result;
}

// A missing status does not count as not found, so `checkTransactionStatus` then goes on to look
// for the reference.
bool isNotFound(const std::optional<std::string>& status)
{
    return status && trim(*status) == "TRANSACTION_NOT_FOUND";
}

// More lenient than `headerValue`: a missing header gives an empty string and does not raise. The
// name is compared in lowercase exactly as written.
std::string formStatusOf(const Headers& headers)
{
    if (headers) {
        for (const auto& [key, value] : *headers) {
            if (key == "formstatus")
                return trim(value.value_or(std::string()));
        }
    }
    return {};
}

// Reads the code from the first `location` header. The HTTP code is checked here because `send`
// skips it for a step that reads the status only. No header list, or a `location` without a value,
// gives nullopt; a list without the header raises.
std::optional<std::string> activationCodeOf(const HttpResponseModel& response)
{
    if (response.statusCode >= 400)
        throw StepFailure{EventFailure{"HTTP status " + std::to_string(response.statusCode)}};
    if (!response.headers)
        return std::nullopt;
    for (const auto& [key, value] : *response.headers) {
        if (key == "location") {
            if (!value)
                return std::nullopt;
            return login::activationCodeFromLocation(*value);
        }
    }
    throw common::StateError("The last answer has no Location header");
}

} // namespace

// GCC 12 destroys some temporaries of a coroutine's full-expressions twice (conditional
// expressions, braced aggregates, value_or on returned optionals), so the operations below
// keep their coroutine bodies to named locals, awaits and calls of the plain helpers above.

QCoro::Task<Either<PageConfigModel>> TarselRepoImpl::getPages(std::stop_token wait)
{
    try {
        stopIfLeft(wait); // a wait left before the restart empties nothing
        m_cookies.clear();
        // The start page is fetched with header set a here and with set b in `initialRequest`; the
        // rest of the request is the same.
        Step step{HttpMethod::get, m_startUrl, std::nullopt, HeaderSet::a, Read::formAndCookies, Cookies::replace};
        const Answer answer = co_await send(std::move(step), wait);
        // On the start page only the HTTP code decides; error records are not looked for.
        checkAnswer(answer.response, answer.page.get(), false);
        PageConfigModel config = readPageConfig(answer.page.get());
        co_return config;
    } catch (...) {
        co_return Either<PageConfigModel>::fail(failureOf(std::current_exception()));
    }
}

// Starts the login afresh without reading the configuration. What it leaves behind is the state
// the next step needs: new cookies and the start page's form address.
QCoro::Task<Either<bool>> TarselRepoImpl::initialRequest(std::stop_token wait)
{
    try {
        stopIfLeft(wait); // a wait left before the restart empties nothing
        m_cookies.clear();
        Step step{HttpMethod::get, m_startUrl, std::nullopt, HeaderSet::b, Read::formAndCookies, Cookies::replace};
        const Answer answer = co_await send(std::move(step), wait);
        checkAnswer(answer.response, answer.page.get(), false);
        co_return true;
    } catch (...) {
        co_return Either<bool>::fail(failureOf(std::current_exception()));
    }
}

QCoro::Task<Either<bool>> TarselRepoImpl::submitUsername(std::string username, std::stop_token wait)
{
    // a failed restart still posts to the address read before; a left one posts nothing (send)
    const Either<bool> restarted = co_await initialRequest(wait);
    (void)restarted;
    // `send` replaces the form address only after an answer has passed its checks, so a restart
    // that got no answer leaves the earlier one in place. If no page was ever read,
    // `requireActionUrl` raises inside this try and the call returns a failure.
    try {
        Step step{HttpMethod::post, requireActionUrl(), "username=" + formEncode(username), HeaderSet::b};
        const Answer answer = co_await send(std::move(step), wait);
        checkAnswer(answer.response, answer.page.get(), true);
        co_return true;
    } catch (...) {
        co_return Either<bool>::fail(failureOf(std::current_exception()));
    }
}

QCoro::Task<Either<PinResult>> TarselRepoImpl::submitPin(std::vector<std::string> pin, std::stop_token wait)
{
    // Built outside the try so that the catch can still reach it: if no form address is known, the
    // body has not been moved into the step yet and is wiped there.
    std::string body = pinBody(pin);
    try {
        Step step{HttpMethod::post, requireActionUrl(), std::move(body), HeaderSet::b};
        step.secret = true;
        Answer answer = co_await send(std::move(step), wait);
        checkAnswer(answer.response, answer.page.get(), true);
        // Some answers are a waiting page that wants one more post. `send` has already stored that
        // page's form address, so the loader goes there, and `answer` is replaced so that the
        // devices are read from the page that follows.
        if (needsLoader(answer.page.get())) {
            Step loader{HttpMethod::post, requireActionUrl(), std::string("loader=true"), HeaderSet::b};
            answer = co_await send(std::move(loader), wait);
            checkAnswer(answer.response, answer.page.get(), true);
        }
        PinResult result = pinResult(answer.page.get());
        co_return result;
    } catch (...) {
        login::wipe(body);
        co_return Either<PinResult>::fail(failureOf(std::current_exception()));
    }
}

// The chosen id is posted as the `secret_answer` field, and the page that comes back must confirm
// it.
QCoro::Task<Either<bool>> TarselRepoImpl::sendLetter(std::string id, std::stop_token wait)
{
    try {
        Step step{HttpMethod::post, requireActionUrl(), "type=2fa&cancel_login=&secret_answer=" + formEncode(id)};
        const Answer answer = co_await send(std::move(step), wait);
        checkAnswer(answer.response, answer.page.get(), true);
        requireLetterForm(answer.page.get());
        co_return true;
    } catch (...) {
        co_return Either<bool>::fail(failureOf(std::current_exception()));
    }
}

QCoro::Task<Either<bool>> TarselRepoImpl::submitCard(std::string cardNumber, std::string master, std::string visa,
                                                     std::stop_token wait)
{
    // The inputs are wiped at once, but the body has to wait through the first request. If that
    // one fails, the catch wipes it.
    std::string body = cardBody(cardNumber, master, visa);
    try {
        Step first{HttpMethod::post, requireActionUrl(), std::string("type=2fa&cancel_login=&secret_answer=debitCard")};
        const Answer firstAnswer = co_await send(std::move(first), wait);
        checkAnswer(firstAnswer.response, firstAnswer.page.get(), true);
        // Has to be built after the first answer: choosing the debit card leads to a new page, and
        // the numbers go to that page's form.
        Step second{HttpMethod::post, requireActionUrl(), std::move(body), HeaderSet::b};
        second.secret = true;
        const Answer secondAnswer = co_await send(std::move(second), wait);
        checkAnswer(secondAnswer.response, secondAnswer.page.get(), true);
        co_return true;
    } catch (...) {
        login::wipe(body);
        co_return Either<bool>::fail(failureOf(std::current_exception()));
    }
}

QCoro::Task<Either<SendTransactionResponseResult>> TarselRepoImpl::sendTransaction(std::string deviceId,
                                                                                std::stop_token wait)
{
    try {
        // Encoded once and used in both bodies, so the two requests name the same device.
        const std::string id = formEncode(deviceId);
        Step first{HttpMethod::post, requireActionUrl(), "type=2fa&cancel_login=&secret_answer=" + id, HeaderSet::c};
        const Answer firstAnswer = co_await send(std::move(first), wait);
        // Taken from the first answer, the device page, and kept across the second request, whose
        // answer supplies only the transaction status.
        const PoolerTimeoutModel timeouts = timeoutsOf(firstAnswer.page.get());
        checkAnswer(firstAnswer.response, firstAnswer.page.get(), true);
        Step second{HttpMethod::post, requireActionUrl(), "status=trigger&deviceId=" + id + "&type=2fa_waiting",
                    HeaderSet::c};
        const Answer secondAnswer = co_await send(std::move(second), wait);
        checkAnswer(secondAnswer.response, secondAnswer.page.get(), true);
        SendTransactionResponseResult result = triggerResult(secondAnswer.response.headers, timeouts);
        co_return result;
    } catch (...) {
        co_return Either<SendTransactionResponseResult>::fail(failureOf(std::current_exception()));
    }
}

// Polls in two requests. The first reports the known status; if the transaction is not found, that
// header value is returned as it came. Otherwise the page's reference is sent back in a second
// request, and its trimmed form status is the result, empty when the header is missing.
QCoro::Task<Either<std::optional<std::string>>> TarselRepoImpl::checkTransactionStatus(std::string status,
                                                                                       std::stop_token wait)
{
    using R = Either<std::optional<std::string>>;
    try {
        Step first{HttpMethod::post, html_reader::removeQueryParameter(requireActionUrl()),
                   "status=" + formEncode(status), HeaderSet::c};
        const Answer firstAnswer = co_await send(std::move(first), wait);
        checkAnswer(firstAnswer.response, firstAnswer.page.get(), true);
        const std::optional<std::string> found = headerValue(firstAnswer.response.headers, "transaction_status");
        // Returns before `referenceOf`, which would turn a page without a reference into an error.
        if (isNotFound(found))
            co_return R(found);
        const std::string reference = referenceOf(firstAnswer.page.get());
        // The form address is asked for again because the first answer may have changed it.
        const std::string withReference =
            web_address::withQueryParameter(web_address::Url::parse(requireActionUrl()), "refId", reference).toString();
        Step second{HttpMethod::get, withReference, std::string(), HeaderSet::b};
        const Answer secondAnswer = co_await send(std::move(second), wait);
        const std::string formStatus = formStatusOf(secondAnswer.response.headers);
        checkAnswer(secondAnswer.response, secondAnswer.page.get(), true);
        co_return R(std::optional<std::string>(formStatus));
    } catch (...) {
        co_return R::fail(failureOf(std::current_exception()));
    }
}

// Tells the server that waiting for the device ran out, repeating both timeouts. Each value is
// form-encoded, so an `&` inside one cannot begin a new field; `twoFaError` and `userId` are sent
// empty.
QCoro::Task<Either<bool>> TarselRepoImpl::handlePoolerTimeout(std::string status, std::string deviceTimeout,
                                                              std::string transactionTimeout, std::string deviceId,
                                                              std::stop_token wait)
{
    try {
        std::string body = "deviceTimeout=" + formEncode(deviceTimeout) + "&transactionTimeout=" +
                           formEncode(transactionTimeout) + "&status=" + formEncode(status) +
                           "&twoFaError=&userId=&deviceId=" + formEncode(deviceId) + "&type=2fa_waiting";
        Step step{HttpMethod::post, html_reader::removeQueryParameter(requireActionUrl()), std::move(body),
                  HeaderSet::c};
        const Answer answer = co_await send(std::move(step), wait);
        checkAnswer(answer.response, answer.page.get(), true);
        co_return true;
    } catch (...) {
        co_return Either<bool>::fail(failureOf(std::current_exception()));
    }
}

// The body is fixed except for `status`: the caller's word is what tells the server to cancel.
QCoro::Task<Either<bool>> TarselRepoImpl::cancelTransaction(std::string status, std::stop_token wait)
{
    try {
        Step step{HttpMethod::post, requireActionUrl(), "status=" + formEncode(status) + "&type=2fa_waiting",
                  HeaderSet::c};
        const Answer answer = co_await send(std::move(step), wait);
        checkAnswer(answer.response, answer.page.get(), true);
        co_return true;
    } catch (...) {
        co_return Either<bool>::fail(failureOf(std::current_exception()));
    }
}

QCoro::Task<Either<bool>> TarselRepoImpl::submitNonceValue(std::string nonce, std::stop_token wait)
{
    try {
        // The form expects the same value in both `data` and `nonce`.
        const std::string value = formEncode(nonce);
        Step step{HttpMethod::post, requireActionUrl(),
                  "formStatus=2fa_validate_nonce&data=" + value + "&nonce=" + value, HeaderSet::c};
        const Answer answer = co_await send(std::move(step), wait);
        checkAnswer(answer.response, answer.page.get(), true);
        co_return true;
    } catch (...) {
        co_return Either<bool>::fail(failureOf(std::current_exception()));
    }
}

QCoro::Task<Either<std::optional<std::string>>> TarselRepoImpl::getActivationCode(std::stop_token wait)
{
    using R = Either<std::optional<std::string>>;
    try {
        // Posts without a body and reads only the headers, since the code arrives in the Location
        // address. The stored form address and cookies stay unchanged. Success may still hold
        // nullopt when the answer names no code, so the caller has to check both.
        Step step{HttpMethod::post, requireActionUrl(), std::nullopt, HeaderSet::b, Read::statusOnly};
        step.endsFlow = true;
        const Answer answer = co_await send(std::move(step), wait);
        std::optional<std::string> code = activationCodeOf(answer.response);
        co_return R(std::move(code));
    } catch (...) {
        co_return R::fail(failureOf(std::current_exception()));
    }
}

} // namespace tarsel_data
