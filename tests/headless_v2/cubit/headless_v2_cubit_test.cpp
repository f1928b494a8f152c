/*
 * Runs HeadlessV2Cubit through whole flows against a loopback identity server and checks what it
 * sends, shows and reports. The fixture starts the server and gives the cubit a service that
 * records each request and can refuse it, answer from a queue of canned responses or hold the
 * answer back on a manual clock. A test typically fetches a page with getJsonData, types into fake
 * controls, presses Next and then reads the state, the requests and the callbacks recorded in
 * popups, ended and closed. Unless an answer clock is set, a started task has run through when
 * start returns, so checks follow directly. The countdown test at the end needs nothing but the
 * manual clock.
 */
#include "headless_v2/src/domain/cubit/headless_v2_cubit.h"
#include "headless_v2/src/domain/cubit/ui_helper.h"

#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/loopback_headless_service.h"

#include <gtest/gtest.h>

#include "bloc/manual_clock.h"

#include <algorithm>
#include <deque>

namespace headless_v2 {
namespace {

using sdk_handler::HttpRequestModel;
using sdk_handler::HttpResponseModel;
using sdk_handler::HttpResponseStatus;
namespace stub = identity_server_stub;

using StubService = stub::LoopbackHeadlessService;

// The header list is set to an empty list, not left unset, because tests append a cookie, location
// or content type through answer.headers afterwards.
HttpResponseModel page(const std::string& html, int code = 200)
{
    HttpResponseModel answer;
    answer.code = code;
    answer.body = std::vector<std::uint8_t>(html.begin(), html.end());
    answer.headers = std::vector<sdk_handler::HttpResponseHeader>{};
    return answer;
}

// Escaping the double quotes is enough to keep the JSON inside its attribute. An ampersand is left
// as it is, so JSON that contains an entity-like text such as "&amp;amp;" would be changed when
// the page is read.
std::string formPage(const std::string& action, const std::string& json)
{
    std::string escaped;
    for (const char c : json)
        escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
    return "<html><body><form action=\"" + action + "\"><input id=\"jsonInput\" value=\"" + escaped
           + "\"></form></body></html>";
}

// A control that holds what the test typed.
struct FakeControl : FieldControl
{
    // Set to false by a test to make the validation behind a Next press fail.
    bool valid = true;
    std::string value;
    bool validate() override { return valid; }
    std::string getValue() override { return value; }
    std::optional<bool> isClicked() override { return std::nullopt; }
};

// One recorded popup request. The buttons keep their callbacks, so a test can press them after the
// cubit's call has returned.
struct Popup
{
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::vector<PopupButton> buttons;
};

// GoogleTest builds a new fixture for each test, so server, service and records start fresh
// between tests. Within one test they accumulate, which is why loops over cases clear popups,
// ended, closed or the canned answers by hand.
class HeadlessV2CubitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a server that is not up.
        ASSERT_GT(server.start(), 0);
        service = std::make_shared<StubService>();
    }

    // Builds a cubit on whatever service the fixture holds at this moment, so a test that swaps
    // the service must do so before the call. The callbacks capture the fixture; cubits are locals
    // of the test body and are gone before it is destroyed. Without a config, the server's own
    // record is used.
    std::unique_ptr<HeadlessV2Cubit> makeCubit(JsonFormScope scope, std::optional<std::string> userId = std::nullopt,
                                               std::optional<HeadlessV2ConfigModel> config = std::nullopt)
    {
        HeadlessV2Cubit::Params params;
        params.config = config ? *config : HeadlessV2ConfigModel::fromJsonText(server.headlessConfigJson());
        params.service = service;
        params.scope = scope;
        params.closeTop = [this] { ++closed; };
        params.onSuccess = [this](JsonFormScope s, std::optional<std::string> token, std::optional<std::string> code) {
            ended.push_back({s, token, code});
        };
        params.onPopupRequest = [this](auto title, auto message, auto buttons) {
            popups.push_back({title, message, buttons});
        };
        params.textConfig.networkPopup = {"No connection", "Check the network", "Retry"};
        // The second text has its %d replaced by the HTTP status, 502 for instance; the third is
        // used when there is no error number to tell.
        params.textConfig.failedPage = {"Error", "The server failed (error %d).", "Something failed."};
        params.textConfig.deviceUnlinkedMessage = "This device was unlinked.";
        // Recognisable bytes that the sign-in test expects to find unchanged on the post.
        params.requestBytes = {'R', 'E', 'Q', 'U', 'E', 'S', 'T', 'S'};
        params.userIdHeader = std::move(userId);
        params.makeControl = [this](const FormFieldModel& field, int) {
            // Stands for a field kind the host cannot draw. The test of pages that cannot be taken
            // in relies on this exception ending in the error popup.
            if (field.getType() == JsonFormFieldType::biometric)
                throw std::logic_error("no control for this kind");
            auto control = std::make_shared<FakeControl>();
            control->value = field.value.value_or("");
            // A later page with the same key replaces the entry, so type() reaches the newest
            // control. Entries of earlier pages are not removed, and a field without a key is kept
            // under the empty string.
            controls[field.key.value_or("")] = control;
            return control;
        };
        return std::make_unique<HeadlessV2Cubit>(std::move(params));
    }

    // Writes the value without telling the cubit. An unknown key throws and fails the test, but a
    // key left over from an earlier page is accepted and changes a control that is no longer
    // shown.
    void type(const std::string& key, const std::string& value)
    {
        controls.at(key)->value = value;
    }

    // Takes the way of the Next button: the controls are validated first, and a post follows only
    // if they pass. It does not look at isNextButtonEnabled, so a test has to check that flag
    // separately.
    void pressNext(HeadlessV2Cubit& cubit)
    {
        cubit.start(cubit.validateAndSubmit(cubit.state().formFields, cubit.state().forms));
    }

    // Returns a marker for a header that is not there, so that an absent header can be told from
    // one sent with an empty value. The name is compared exactly, including its case.
    static std::string header(const HttpRequestModel& request, const std::string& name)
    {
        for (const auto& [key, value] : request.headers.entries())
            if (key == name)
                return value;
        return "<absent>";
    }

    // One call of onSuccess. Token and code stay unset when the flow ended without them.
    struct End
    {
        JsonFormScope scope;
        std::optional<std::string> token;
        std::optional<std::string> code;
    };

    stub::IdentityServerStub server;
    std::shared_ptr<StubService> service;
    // The most recent control for each field key.
    std::map<std::string, std::shared_ptr<FakeControl>> controls;
    std::vector<Popup> popups;
    std::vector<End> ended;
    // Counts closeTop calls.
    int closed = 0;
};

TEST_F(HeadlessV2CubitTest, SignsInWithAOneTimeCodeAndEndsAtTheRedirect)
{
    auto cubit = makeCubit(JsonFormScope::login);
    cubit->start(cubit->getJsonData());
    ASSERT_EQ(cubit->currentForm()->formId, "login-username");
    EXPECT_FALSE(cubit->state().isLoading);
    EXPECT_TRUE(cubit->state().showHeaderLogo);
    EXPECT_FALSE(cubit->state().isNextButtonEnabled); // the required e-mail is empty
    const auto& first = service->requests.at(0);
    // The first request must use the very address the cubit reports, nonce included.
    EXPECT_EQ(first.url, cubit->authorizeUrl());
    EXPECT_EQ(header(first, "X-VORLEX-OVTCLIENTDATA"), "CLIENT-DATA");
    EXPECT_EQ(header(first, "X-VORLEX-OVTCLIENTID"), "CLIENT-ID");
    EXPECT_EQ(header(first, "X-VORLEX-OVTUSERID"), "<absent>");
    EXPECT_EQ(header(first, "token"), "<absent>");
    EXPECT_EQ(header(first, "cookie"), "<absent>"); // fetches never carry cookies
    EXPECT_EQ(cubit->cookiesFor(server.baseUrl() + "/x"), "STUB_SESSION=s1"); // its attributes are no cookies

    // The fake control does not report its content, so the fill state is passed on by hand. This
    // is what enables Next; the value itself is read from the control on the press.
    cubit->updateFieldFillData("userIdentity", true);
    EXPECT_TRUE(cubit->state().isNextButtonEnabled);
    type("userIdentity", "ann@example.com");
    pressNext(*cubit);
    const auto& post = service->requests.at(1);
    EXPECT_EQ(post.method, sdk_handler::HttpMethod::post);
    EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
    // The cookie from the first page goes with the post, while the client data headers, sent with
    // the fetch, do not.
    EXPECT_EQ(header(post, "cookie"), "STUB_SESSION=s1");
    EXPECT_EQ(header(post, "X-VORLEX-OVTCLIENTDATA"), "<absent>");
    EXPECT_EQ(post.bytes, (std::vector<std::uint8_t>{'R', 'E', 'Q', 'U', 'E', 'S', 'T', 'S'}));
    const auto sent = OrderedJson::parse(server.lastPostedForm());
    EXPECT_EQ(sent["formInputs"][0]["value"], "ann@example.com");
    EXPECT_TRUE(sent["backButtonAction"].is_null());
    // The key is the form id and the field key joined by a hyphen: "login-username" and
    // "userIdentity".
    EXPECT_EQ(cubit->savedInputs().at("login-username-userIdentity"), "ann@example.com");

    ASSERT_EQ(cubit->currentForm()->formId, "login-otp");
    EXPECT_FALSE(cubit->state().showNextButton); // the code posts itself
    EXPECT_FALSE(cubit->onFirstForm());
    // The code skips the fake control: a copy of the field with the new value goes straight to
    // submit, so no validation takes place here.
    auto otp = cubit->state().formFields.at(0).copyWith(std::string("000000"));
    cubit->start(cubit->submit({otp}));
    ASSERT_EQ(popups.size(), 1u); // a wrong code: the error and the form again
    EXPECT_EQ(popups[0].title, "Wrong code");
    EXPECT_EQ(cubit->currentForm()->formId, "login-otp");
    otp = otp.copyWith(std::string(stub::kOtpCode));
    cubit->start(cubit->submit({otp}));
    ASSERT_EQ(cubit->currentForm()->formId, "login-pin");
    type("pin", "1234");
    pressNext(*cubit);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].scope, JsonFormScope::login);
    // The code handed to the host must be the one the server issued last, not just any non-empty
    // text.
    EXPECT_EQ(ended[0].code, server.lastIssuedCode());
    EXPECT_FALSE(ended[0].token);
    EXPECT_TRUE(cubit->state().isLoading); // the host takes over
}

TEST_F(HeadlessV2CubitTest, SavedInputsComeBackInTheSameFlowOnly)
{
    auto cubit = makeCubit(JsonFormScope::login);
    cubit->start(cubit->getJsonData());
    type("userIdentity", "ann@example.com");
    pressNext(*cubit);
    // A restart in the same scope fetches the first page again and fills in the saved e-mail. Next
    // is then enabled without a call to updateFieldFillData, because the field already has a
    // value.
    cubit->replaceWithFlow(JsonFormScope::login);
    EXPECT_EQ(cubit->state().formFields.at(0).value, "ann@example.com");
    EXPECT_TRUE(cubit->state().isNextButtonEnabled);
    EXPECT_EQ(cubit->cookiesFor(server.baseUrl() + "/x"), "STUB_SESSION=s2"); // a known name keeps its place

    // Another scope drops the saved inputs, so what was typed for one flow does not show up in the
    // next.
    cubit->replaceWithFlow(JsonFormScope::forgotPin);
    EXPECT_TRUE(cubit->savedInputs().empty());
    EXPECT_EQ(cubit->state().formFields.at(0).value, "");
}

TEST_F(HeadlessV2CubitTest, AFormPostedToTheRedirectUriEndsTheFlowWithItsInputs)
{
    server.setScenario("formPostEnd");
    auto cubit = makeCubit(JsonFormScope::subsequentLogin, std::string());
    cubit->start(cubit->getJsonData());
    // The fixture passes an empty user id, and the header is present with an empty value. The
    // login flow above does not send it at all.
    EXPECT_EQ(header(service->requests.at(0), "X-VORLEX-OVTUSERID"), "");
    EXPECT_EQ(cubit->state().formFields.at(0).type, "username");
    type("pin", "1357");
    pressNext(*cubit);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, server.lastIssuedCode());
}

TEST_F(HeadlessV2CubitTest, ServerErrorsShowTheirPopups)
{
    server.setScenario("serverError");
    // One cubit goes through both failures, so the second part also shows that a fetch works again
    // after the first error.
    auto cubit = makeCubit(JsonFormScope::login);
    cubit->start(cubit->getJsonData());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message, "Something went wrong!");
    EXPECT_FALSE(cubit->state().isLoading);
    popups[0].buttons.at(0).onPressed();
    EXPECT_EQ(closed, 1); // exitFlow

    server.setScenario("unlinked");
    cubit->start(cubit->getJsonData());
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, "Sign-in failed");
    // The configured text for an unlinked device is shown instead of a message from the page.
    EXPECT_EQ(popups[1].message, "This device was unlinked.");
    EXPECT_TRUE(cubit->state().formFields.empty()); // severe: the page's form is not taken in
    // The scenario has to change before the button is pressed, because the press itself fetches
    // the first page.
    server.setScenario("normal");
    popups[1].buttons.at(0).onPressed(); // severe, sign-in flow: OK restarts it
    // The press closes the popup and restarts the flow: the count rises from 1 to 2 and the first
    // form is back.
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(cubit->currentForm()->formId, "login-username");
}

TEST_F(HeadlessV2CubitTest, NoClientDataAndNetworkFailures)
{
    auto cubit = makeCubit(JsonFormScope::login);
    service->clientData.reset();
    cubit->start(cubit->getJsonData());
    // Without client data the page is not even asked for, so the request list stays empty.
    EXPECT_TRUE(service->requests.empty());
    EXPECT_EQ(popups.at(0).title, std::optional<std::string>("No connection")); // the SDK's request failed: Retry
    EXPECT_FALSE(cubit->state().isLoading);

    // An object with nothing in it differs from no object: the request now goes out, with an empty
    // header.
    service->clientData = ClientData{};
    HttpResponseModel down;
    down.status = HttpResponseStatus::timeout;
    service->canned.push_back(down);
    cubit->start(cubit->getJsonData());
    // Index 0 is the request of the second attempt, as the first attempt sent none.
    EXPECT_EQ(header(service->requests.at(0), "X-VORLEX-OVTCLIENTDATA"), "");
    const auto& state = cubit->state();
    EXPECT_FALSE(state.isLoading);
    EXPECT_EQ(state.formTitle, "No connection");
    ASSERT_EQ(state.formButtons.size(), 1u);
    // The only button on the replacement page fetches the flow again.
    EXPECT_EQ(state.formButtons[0].action, ButtonAction::reloadFlow);
    EXPECT_TRUE(state.isNextButtonEnabled);
    EXPECT_EQ(popups.at(1).title, "No connection");
}

// The SDK gives up on a request (its answer time-out) or refuses it by raising; the client data
// may also come back empty. Either way the page's request failed: the network popup, and Retry
// in the page's place, which fetches it again once the SDK answers.
TEST_F(HeadlessV2CubitTest, APageTheSdkGivesNoAnswerForOffersRetry)
{
    const struct
    {
        const char* what;
        JsonFormScope scope;
        // Puts the service into the failing condition before the cubit is built.
        std::function<void(StubService&)> refuse;
        // The form expected once Retry has worked; it depends on the scope.
        std::string form;
    } cases[] = {
        {"the page's request raises", JsonFormScope::login, [](StubService& s) { s.refusedRequests = 1; }, "login-username"},
        {"the client data raises", JsonFormScope::login, [](StubService& s) { s.clientDataRefused = true; }, "login-username"},
        {"no client data", JsonFormScope::login, [](StubService& s) { s.clientData.reset(); }, "login-username"},
        {"the access token raises", JsonFormScope::changePin, [](StubService& s) { s.tokenRefused = true; }, "change-pin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        popups.clear();
        // A new service for each case keeps one case's refusal from reaching the next. It must
        // come before makeCubit, which copies the pointer.
        service = std::make_shared<StubService>();
        c.refuse(*service);
        auto cubit = makeCubit(c.scope);
        cubit->start(cubit->getJsonData());
        const auto& state = cubit->state();
        EXPECT_FALSE(state.isLoading) << "loading for good";
        EXPECT_EQ(state.formTitle, std::optional<std::string>("No connection"));
        ASSERT_EQ(state.formButtons.size(), 1u);
        EXPECT_EQ(state.formButtons[0].action, ButtonAction::reloadFlow);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "No connection");

        *service = StubService{}; // the SDK answers again
        // The reset just above writes into the object that the cubit already holds; a new shared
        // pointer would leave the cubit with the refusing service. The handler is built from the
        // button on the retry page, with no close callback.
        const auto retry = UiHelper::onTapForAction(state.formButtons[0], {}, cubit.get());
        // An empty function would mean the action has no effect, and calling it would throw.
        ASSERT_TRUE(retry);
        retry();
        ASSERT_TRUE(cubit->currentForm());
        EXPECT_EQ(cubit->currentForm()->formId, c.form);
        EXPECT_FALSE(cubit->state().isLoading);
    }
}

// A post the SDK gives up on, or that failed without an HTTP status (a refused TLS handshake, a
// reset connection), got no answer: the network popup, and the form stays as it was, so the next
// press sends it again (the one-post-per-press guard lets it through).
TEST_F(HeadlessV2CubitTest, APostWithoutAnAnswerKeepsTheFormForTheNextPress)
{
    // Builds an answer with a transport status and no HTTP code set by the test.
    const auto failed = [](HttpResponseStatus status) {
        HttpResponseModel answer;
        answer.status = status;
        return answer;
    };
    const struct
    {
        const char* what;
        std::function<void(StubService&)> fail;
    } cases[] = {
        {"the SDK raises", [](StubService& s) { s.refusedRequests = 1; }},
        {"a refused TLS handshake", [&](StubService& s) { s.canned.push_back(failed(HttpResponseStatus::sslHandshakeFailed)); }},
        {"a reset connection", [&](StubService& s) { s.canned.push_back(failed(HttpResponseStatus::failed)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        popups.clear();
        // The fixture outlives the loop, so the count has to start at zero for the check after the
        // OK press.
        closed = 0;
        auto cubit = makeCubit(JsonFormScope::login);
        cubit->start(cubit->getJsonData());
        ASSERT_EQ(cubit->currentForm()->formId, "login-username");
        type("userIdentity", "ann@example.com");
        // Set up only after the first page has arrived, so the failure meets the post and not the
        // fetch.
        c.fail(*service);
        const auto before = service->requests.size();
        pressNext(*cubit);
        // The failed post is recorded as well: the request was made, it just brought no page.
        ASSERT_EQ(service->requests.size(), before + 1);
        EXPECT_FALSE(cubit->state().isLoading) << "loading for good";
        EXPECT_EQ(cubit->currentForm()->formId, "login-username");
        EXPECT_EQ(cubit->state().forms.size(), 1u) << "the form is kept";
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "No connection");
        EXPECT_EQ(popups[0].message, "Check the network");
        popups[0].buttons.at(0).onPressed();
        EXPECT_EQ(closed, 1) << "OK closes the popup only";

        // Nothing is typed again: the form and its control were kept, so the same e-mail goes out.
        // The failure is used up, the server answers, and the count reaches before + 2.
        pressNext(*cubit);
        EXPECT_EQ(service->requests.size(), before + 2) << "the next press was swallowed";
        EXPECT_EQ(cubit->currentForm()->formId, "login-otp");
    }
}

// The page that offers Retry says what happened: no answer is a lost connection, but a page
// the server answered with an error status, or with a page that cannot be read, is not.
TEST_F(HeadlessV2CubitTest, TheRetryPageSaysWhatHappened)
{
    const struct
    {
        const char* what;
        // What the service returns for the first fetch.
        HttpResponseModel answer;
        std::string title;
        std::string description;
    } cases[] = {
        {"no answer", [] { HttpResponseModel a; a.status = HttpResponseStatus::timeout; return a; }(), "No connection",
         "Check the network"},
        {"unreachable", [] { HttpResponseModel a; a.status = HttpResponseStatus::serverNotRechable; return a; }(),
         "No connection", "Check the network"},
        // no HTTP status: the server never answered, so there is no error number to tell
        {"a refused TLS handshake", [] { HttpResponseModel a; a.status = HttpResponseStatus::sslHandshakeFailed; return a; }(),
         "No connection", "Check the network"},
        {"a reset connection", [] { HttpResponseModel a; a.status = HttpResponseStatus::failed; return a; }(),
         "No connection", "Check the network"},
        {"an error status", page("<html>Bad gateway</html>", 502), "Error", "The server failed (error 502)."},
        {"a server error without a page", page("", 500), "Error", "The server failed (error 500)."},
        {"a page that cannot be read", page("\xff\xfe"), "Error", "Something failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A canned answer is used in place of the server's, so it must be queued before the fetch
        // starts.
        service->canned.push_back(c.answer);
        auto cubit = makeCubit(JsonFormScope::login);
        cubit->start(cubit->getJsonData());
        const auto& state = cubit->state();
        EXPECT_FALSE(state.isLoading);
        // Three outcomes are told apart. No answer gives the network texts, an HTTP error puts its
        // number into the text, as in "error 502", and a page with status 200 that cannot be read
        // gives the text without a number.
        EXPECT_EQ(state.formTitle, c.title);
        EXPECT_EQ(state.formDescription, c.description);
        ASSERT_EQ(state.formButtons.size(), 1u);
        EXPECT_EQ(state.formButtons[0].action, ButtonAction::reloadFlow);
    }
}

TEST_F(HeadlessV2CubitTest, ARedirectElsewhereCarriesNoIdentityHeaders)
{
    server.setScenario("redirectAway");
    // A recognisable token, so that its presence on the first request and its absence on the
    // redirected one can both be checked.
    service->token = "SECRET-TOKEN";
    auto cubit = makeCubit(JsonFormScope::changePin);
    cubit->start(cubit->getJsonData());
    EXPECT_EQ(header(service->requests.at(0), "token"), "SECRET-TOKEN");
    type("oldPin", "1357");
    type("newPin", "2468");
    pressNext(*cubit);
    // The three are the page, the post and the address the post's answer redirected to.
    ASSERT_EQ(service->requests.size(), 3u);
    const auto& away = service->requests[2];
    EXPECT_EQ(away.url, "http://localhost:1/elsewhere");
    EXPECT_EQ(header(away, "token"), "<absent>");
    EXPECT_EQ(header(away, "X-VORLEX-OVTCLIENTDATA"), "<absent>");
    // The access token is fetched once for the first page; neither the post nor the redirect asks
    // for it again.
    EXPECT_EQ(service->tokenCalls, 1);
}

// After a redirect to another origin, that origin's page may neither post its form (with what
// the user types) anywhere but to the identity server, nor see or plant the identity server's
// cookies.
TEST_F(HeadlessV2CubitTest, ARedirectedPageGetsNeitherTheFormNorTheSession)
{
    const std::string base = server.baseUrl();
    const std::string form = R"({"formId":"a","formInputs":[{"key":"k","type":"text","value":"v"}]})";
    // Works on a copy of the answer and needs its header list to be set, which page() sees to.
    const auto withCookie = [](HttpResponseModel answer, const std::string& cookie) {
        answer.headers->emplace_back(std::string("Set-Cookie"), cookie);
        return answer;
    };
    auto cubit = makeCubit(JsonFormScope::login);
    // The name ends at the first equals sign and the value at the first semicolon: "sid" and
    // "abc==". Splitting at the last equals sign would cut the padding.
    service->canned.push_back(withCookie(page(formPage(base + "/p", form)), "sid=abc==; Path=/; HttpOnly"));
    cubit->start(cubit->getJsonData());
    ASSERT_EQ(cubit->state().postUrl, base + "/p");
    EXPECT_EQ(cubit->cookiesFor(base + "/p"), "sid=abc=="); // a padded value is kept whole

    HttpResponseModel away = page("", 302);
    away.headers->emplace_back(std::string("location"), std::string("https://other.example/login"));
    service->canned.push_back(away);
    // Canned answers are used in the order they were queued: the redirect answers the post, and
    // this page answers the request that follows it. It sets a cookie of the same name to show
    // whether the jar keeps the two apart.
    service->canned.push_back(withCookie(page(formPage("/steal", form)), "sid=planted"));
    cubit->start(cubit->submit(cubit->state().formFields));
    // Fetch, post and the followed redirect. The form on the last page leads to no fourth request.
    ASSERT_EQ(service->requests.size(), 3u);
    EXPECT_EQ(header(service->requests[1], "cookie"), "sid=abc==");
    EXPECT_EQ(service->requests[2].url, "https://other.example/login");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message, "Something went wrong!");
    // The relative action "/steal" resolves to this address on the page's own origin, which is not
    // the identity server.
    EXPECT_NE(cubit->state().postUrl, "https://other.example/steal");
    EXPECT_EQ(cubit->cookiesFor(base + "/p"), "sid=abc=="); // not replaced by the other site's
    // Cookies belong to the origin that set them, so both "sid" values exist side by side.
    EXPECT_EQ(cubit->cookiesFor("https://other.example/steal"), "sid=planted");
}

// The flow follows a 302 to any origin, but only the identity server's own pages may end
// it: a page elsewhere must neither sign the user in with a code it chose nor tell the
// dashboard that the account is gone. Such a page ends in the usual error popup.
TEST_F(HeadlessV2CubitTest, OnlyTheIdentityServersOwnPagesEndTheFlow)
{
    const struct
    {
        const char* name;
        std::string identityServer;
        std::string redirectedTo;
        // Whether the page at the redirected address may end the flow. This holds only when
        // scheme, host and port equal those of the identity server.
        bool ends;
    } cases[] = {
        {"another https origin", "https://idp.example", "https://evil.example/callback", false},
        {"another port", "https://idp.example", "https://idp.example:8443/done", false},
        {"http beside the https server", "https://localhost:8443", "http://localhost:8443/done", false},
        {"https beside the http server", "http://127.0.0.1:8080", "https://127.0.0.1:8080/done", false},
        {"a subdomain", "https://idp.example", "https://login.idp.example/done", false},
        {"a name that begins alike", "https://idp.example", "https://idp.example.evil.example/done", false},
        {"user information", "https://idp.example", "https://idp.example@evil.example/done", false},
        {"the server named in the query", "https://idp.example", "https://evil.example/?https://idp.example/", false},
        {"the server itself", "https://idp.example", "https://idp.example/auth/realms/r/done", true},
        {"capitals and the default port", "https://idp.example", "https://IDP.example:443/done", true},
        {"a loopback server", "http://127.0.0.1:8080", "http://127.0.0.1:8080/done", true},
    };
    const std::string form = R"({"formId":"a","formInputs":[{"key":"k","type":"text","value":"v"}]})";
    const std::string toRedirectUri = "<html><body><form method=\"post\" action=\"https://app.example/callback\">"
                                      "<input type=\"hidden\" name=\"code\" value=\"CHOSEN-CODE\"></form></body></html>";
    const std::string accountRemoved = formPage("/next", R"({"formId":"delete-account-success","formInputs":[]})");
    for (const auto& c : cases) {
        // The two scopes stand for the two ways a page can end a flow: a form aimed at the
        // redirect address with a code in it, and the form id "delete-account-success".
        for (const auto scope : {JsonFormScope::login, JsonFormScope::removeDevice}) {
            const std::string label =
                std::string(c.name) + (scope == JsonFormScope::login ? ", redirect URI" : ", account removed");
            HeadlessV2ConfigModel config = HeadlessV2ConfigModel::fromJsonText(server.headlessConfigJson());
            // The invented addresses are not contacted, as the first page, the redirect and the
            // final page are all canned. Only the origin in this address matters for the outcome.
            config.baseAuthUrl = c.identityServer + "/auth/realms/r/protocol/openid-connect/auth";
            config.redirectUrl = "https://app.example/callback";
            popups.clear();
            ended.clear();
            service->canned.clear();
            auto cubit = makeCubit(scope, std::nullopt, config);
            // The first form comes from the identity server in every case, so the cubit accepts it
            // and the result depends on the redirect alone.
            service->canned.push_back(page(formPage(c.identityServer + "/auth/realms/r/step", form)));
            cubit->start(cubit->getJsonData());
            ASSERT_EQ(cubit->state().postUrl, c.identityServer + "/auth/realms/r/step") << label;

            HttpResponseModel away = page("", 302);
            // The post's answer sends the cubit on to the address under test; the page queued next
            // is what it finds there.
            away.headers->emplace_back(std::string("location"), c.redirectedTo);
            service->canned.push_back(away);
            service->canned.push_back(page(scope == JsonFormScope::login ? toRedirectUri : accountRemoved));
            cubit->start(cubit->submit(cubit->state().formFields));
            if (c.ends) {
                ASSERT_EQ(ended.size(), 1u) << label;
                EXPECT_EQ(ended[0].scope, scope) << label;
                // The login flow ends with the code from the form's hidden input; the removal ends
                // without any code.
                EXPECT_EQ(ended[0].code, scope == JsonFormScope::login ? std::optional<std::string>("CHOSEN-CODE")
                                                                       : std::nullopt)
                    << label;
                EXPECT_TRUE(popups.empty()) << label;
                EXPECT_TRUE(cubit->state().isLoading) << label; // the host takes over
            } else {
                EXPECT_TRUE(ended.empty()) << label;
                EXPECT_EQ(popups.size(), 1u) << label;
                // The check above does not stop the test when it fails, so an empty list must not
                // be indexed here.
                EXPECT_EQ(popups.empty() ? "<none>" : popups[0].message, "Something went wrong!") << label;
                EXPECT_FALSE(cubit->state().isLoading) << label;
            }
        }
    }
}

TEST_F(HeadlessV2CubitTest, EveryFlowAsksWithAFreshNonce)
{
    // Skips the seven characters of "&nonce=" and takes all that follows, so it depends on the
    // nonce being the last parameter.
    const auto nonceOf = [](const std::string& url) { return url.substr(url.find("&nonce=") + 7); };
    auto first = makeCubit(JsonFormScope::login);
    auto second = makeCubit(JsonFormScope::login);
    EXPECT_EQ(nonceOf(first->authorizeUrl()), first->nonce());
    EXPECT_EQ(first->nonce().size(), 32u);
    EXPECT_NE(first->nonce(), second->nonce());
    first->start(first->getJsonData());
    EXPECT_EQ(nonceOf(service->requests.at(0).url), first->nonce()); // kept for the flow
    const std::string before = first->nonce();
    // The scope is the same, yet a restart counts as a new flow and gets a new nonce, which the
    // second request then carries.
    first->replaceWithFlow(JsonFormScope::login);
    EXPECT_NE(first->nonce(), before);
    EXPECT_EQ(nonceOf(service->requests.at(1).url), first->nonce());
}

TEST_F(HeadlessV2CubitTest, ChangePinAndRemoveDeviceRunToTheirEnds)
{
    auto cubit = makeCubit(JsonFormScope::changePin);
    cubit->start(cubit->getJsonData());
    EXPECT_EQ(header(service->requests.at(0), "token"), ""); // no token: sent empty
    EXPECT_EQ(service->tokenCalls, 1);
    // A wrong old PIN comes first, to show that the form returns and can be filled in again within
    // the same flow.
    type("oldPin", "9999");
    type("newPin", "2468");
    pressNext(*cubit);
    EXPECT_EQ(popups.at(0).title, "Wrong PIN");
    EXPECT_EQ(cubit->currentForm()->formId, "change-pin");
    popups[0].buttons.at(0).onPressed(); // not severe, change PIN: only closes
    EXPECT_EQ(closed, 1);
    type("oldPin", stub::kPin);
    type("newPin", "2468");
    pressNext(*cubit);
    EXPECT_TRUE(cubit->state().isFullScreenWithoutFields);
    // This page has no fields to validate, so its form is posted as it stands, and that post ends
    // the flow.
    cubit->start(cubit->submit(cubit->state().formFields));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].scope, JsonFormScope::changePin);

    // A second cubit on the same fixture: the records go on growing, so its end is the second
    // entry.
    auto remove = makeCubit(JsonFormScope::removeDevice);
    remove->start(remove->getJsonData());
    EXPECT_EQ(remove->state().formTitle, "Delete My Account");
    pressNext(*remove);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1].scope, JsonFormScope::removeDevice);
    // An account removal reports its scope and nothing else.
    EXPECT_FALSE(ended[1].code || ended[1].token);
}

// One press, one post: while a post is on its way (held open here), no sender of the holder
// posts again, whichever press comes second; the page that answers it takes presses again.
// Without the guard the second post reaches the server after it moved on, which answers
// "Page expired" for a step that went through.
TEST_F(HeadlessV2CubitTest, APressWhileAPostIsOnItsWaySendsNothing)
{
    const struct
    {
        const char* second;
        // The second press, made while the first post is still unanswered.
        std::function<void(HeadlessV2Cubit&)> press;
    } cases[] = {
        {"Next again", [this](HeadlessV2Cubit& c) { pressNext(c); }},
        {"the form sent as it stands", [](HeadlessV2Cubit& c) { c.start(c.submit(c.state().formFields)); }},
        {"resend the e-mail", [](HeadlessV2Cubit& c) { c.resendEmail(); }},
        {"resend the code", [](HeadlessV2Cubit& c) { c.resendOtp(); }},
        {"a popup's OK that sends", [this](HeadlessV2Cubit& c) {
             c.showPopup(std::nullopt, std::string("Sure?"), true);
             // The second button of this popup is the one that sends.
             popups.back().buttons.at(1).onPressed();
         }},
    };
    bloc::ManualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        // Without a clock the first page arrives at once; the previous case left the clock set.
        service->answerClock = nullptr;
        popups.clear();
        auto cubit = makeCubit(JsonFormScope::login);
        cubit->start(cubit->getJsonData());
        ASSERT_EQ(cubit->currentForm()->formId, "login-username");
        type("userIdentity", "ann@example.com");
        // From here on each answer takes five seconds of manual time, which keeps the post open
        // until the clock is moved.
        service->answerClock = &clock;
        service->answerTime = std::chrono::seconds(5);
        const auto before = service->requests.size();
        pressNext(*cubit);
        ASSERT_EQ(service->requests.size(), before + 1);
        // This goes through another sender than the first press in most cases, so a guard in just
        // one of them would let a second post out.
        c.press(*cubit);
        EXPECT_EQ(service->requests.size(), before + 1) << "a second post went while the first was on its way";
        EXPECT_FALSE(cubit->state().showOtpResendButton);
        // Delivers the held answer. The count afterwards must be the same: the second press was
        // dropped, not queued for later.
        clock.advance(std::chrono::seconds(5));
        EXPECT_EQ(service->requests.size(), before + 1);
        ASSERT_EQ(cubit->currentForm()->formId, "login-otp");
        // The "Sure?" popup belongs to one of the cases and is no error, so it is not counted.
        const auto errors = std::count_if(popups.begin(), popups.end(), [](const Popup& p) { return p.title != "Sure?"; });
        // GoogleTest evaluates the streamed text only when the check fails, so back() is not
        // called on an empty list.
        EXPECT_EQ(errors, 0) << popups.back().title.value_or("") << ": " << popups.back().message.value_or("");

        // the code page is free again: its code goes
        cubit->start(cubit->submit({cubit->state().formFields.at(0).copyWith(std::string(stub::kOtpCode))}));
        EXPECT_EQ(service->requests.size(), before + 2);
        clock.advance(std::chrono::seconds(5));
        EXPECT_EQ(cubit->currentForm()->formId, "login-pin");
    }
}

// The flow has ended (the host takes over): nothing posts the ended step again.
TEST_F(HeadlessV2CubitTest, NothingPostsOnceTheFlowHasEnded)
{
    auto cubit = makeCubit(JsonFormScope::changePin);
    cubit->start(cubit->getJsonData());
    type("oldPin", stub::kPin);
    type("newPin", "2468");
    pressNext(*cubit);
    ASSERT_TRUE(cubit->state().isFullScreenWithoutFields);
    cubit->start(cubit->submit(cubit->state().formFields));
    ASSERT_EQ(ended.size(), 1u);
    // Taken after the end, so each request from here on shows up as a difference.
    const auto posts = service->requests.size();
    // Both ways to send are tried, with and without validation. They must do nothing at all: no
    // request, no popup, no second end.
    cubit->start(cubit->submit(cubit->state().formFields));
    pressNext(*cubit);
    EXPECT_EQ(service->requests.size(), posts);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(ended.size(), 1u);

    // a restart is no post: it still runs, and its first page takes presses again
    cubit->replaceWithFlow(JsonFormScope::changePin);
    // The one additional request is the fetch of the first page.
    EXPECT_EQ(service->requests.size(), posts + 1);
    ASSERT_EQ(cubit->currentForm()->formId, "change-pin");
    type("oldPin", "2468");
    type("newPin", "1111");
    pressNext(*cubit);
    // Only the sending counts here; what the server says to these PINs is not checked.
    EXPECT_EQ(service->requests.size(), posts + 2);
}

TEST_F(HeadlessV2CubitTest, PagesThatCannotBeTakenInFailWithAPopup)
{
    const std::string base = server.baseUrl();
    auto cubit = makeCubit(JsonFormScope::login);
    const std::string form = R"({"formId":"a","formInputs":[{"key":"k","type":"text","value":"v"}]})";
    const struct
    {
        // Names the reason the page is refused: a foreign post address, an absent form id, a field
        // without a control, an error with bottom-popup keys, or bytes that hold no page.
        const char* name;
        std::string html;
    } cases[] = {
        {"posted elsewhere", formPage("https://evil.example/steal", form)},
        {"no formId", formPage(base + "/p", R"({"formInputs":[]})")},
        {"no control", formPage(base + "/p", R"({"formId":"a","formInputs":[{"type":"biometric"}]})")},
        {"bottom popup", "<p id=error-msg>{\"bottomPopUpTitle\":{},\"buttons\":[]}</p>" + formPage(base + "/p", form)},
        {"not a page", "\xff\xfe"},
    };
    // One cubit takes all the pages in turn, so each failure must also leave it able to fetch
    // again. Every one ends in the same message with loading switched off.
    for (const auto& c : cases) {
        popups.clear();
        service->canned.push_back(page(c.html));
        cubit->start(cubit->getJsonData());
        ASSERT_EQ(popups.size(), 1u) << c.name;
        EXPECT_EQ(popups[0].message, "Something went wrong!") << c.name;
        EXPECT_FALSE(cubit->state().isLoading) << c.name;
    }

    // a post answered with a page that cannot be read is a failure, not a success
    service->canned.push_back(page(formPage(base + "/p", form)));
    cubit->start(cubit->getJsonData());
    ASSERT_EQ(cubit->state().postUrl, base + "/p");
    popups.clear();
    // The status is 200 and the page holds no form, so only the content can tell that the step did
    // not succeed.
    service->canned.push_back(page("<html><body>oops</body></html>"));
    cubit->start(cubit->submit(cubit->state().formFields));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message, "Something went wrong!");
    EXPECT_FALSE(cubit->state().isLoading);
}

// A page in UTF-8 shows its umlauts and posts them back as UTF-8, once encoded.
TEST_F(HeadlessV2CubitTest, APageIsReadInItsCharsetAndPostedBackInUtf8)
{
    const std::string base = server.baseUrl();
    // The title has its umlaut as a JSON escape in plain ASCII, the field value as raw bytes. Both
    // must end up as the same UTF-8 text, though only the second depends on the page's charset.
    const std::string form = R"({"formId":"z","formDisplayTitle":{"en":"Zur\u00fcck"},"formInputs":[)"
                             R"({"key":"k","type":"text","value":"Zur)" "\xc3\xbc" R"(ck"}]})";
    auto cubit = makeCubit(JsonFormScope::login);
    const struct
    {
        const char* name;
        std::string html;
        std::optional<std::string> contentType;
    } cases[] = {
        {"UTF-8 by default", formPage(base + "/p", form), std::nullopt},
        {"declared UTF-8", formPage(base + "/p", form), "text/html; charset=utf-8"},
        {"declared Latin-1", formPage(base + "/p", R"({"formId":"z","formDisplayTitle":{"en":"Zur\u00fcck"},)"
                                                   R"("formInputs":[{"key":"k","type":"text","value":"Zur)" "\xfc" R"(ck"}]})"),
         "text/html; charset=ISO-8859-1"},
    };
    for (const auto& c : cases) {
        auto answer = page(c.html);
        // Without a declared type no header is added, so the UTF-8 default is what gets tested.
        if (c.contentType)
            answer.headers->emplace_back("Content-Type", *c.contentType);
        service->canned.push_back(answer);
        cubit->start(cubit->getJsonData());
        ASSERT_EQ(cubit->state().formFields.size(), 1u) << c.name;
        EXPECT_EQ(cubit->state().formTitle, "Zur\xc3\xbc" "ck") << c.name;
        EXPECT_EQ(cubit->state().formFields[0].value, "Zur\xc3\xbc" "ck") << c.name;
        cubit->start(cubit->submit(cubit->state().formFields));
        const std::string body = service->requests.back().body.value_or("");
        // The encoded form of "value":"Zurück", with the umlaut as the two bytes C3 BC even for
        // the page that came in Latin-1.
        EXPECT_NE(body.find("%22value%22%3A%22Zur%C3%BCck%22"), std::string::npos) << c.name << ": " << body;
        // If the UTF-8 bytes C3 BC were taken for Latin-1 and encoded again, the result would
        // begin with C3 83.
        EXPECT_EQ(body.find("%C3%83"), std::string::npos) << c.name;
    }
}

// The stub's German page: umlauts in UTF-8 shown as such.
TEST_F(HeadlessV2CubitTest, TheGermanPageShowsItsUmlauts)
{
    server.setScenario("umlauts");
    auto cubit = makeCubit(JsonFormScope::login);
    cubit->start(cubit->getJsonData());
    ASSERT_EQ(cubit->currentForm()->formId, "login-username");
    EXPECT_EQ(cubit->state().formTitle, "Willkommen zur\xc3\xbc" "ck");
    EXPECT_NE(cubit->state().formDescription.value_or("").find("M\xc3\xbc" "nchen"), std::string::npos);
    ASSERT_EQ(cubit->state().formButtons.size(), 2u);
    // Button texts are read from the page's JSON like the title and must survive decoding as well.
    EXPECT_EQ(cubit->state().formButtons[1].text.getLocaleName(), "Zur\xc3\xbc" "ck");
}

// The German page's texts go back intact (the stub checks) with its Base64 session
// cookie ("==" padding), and the sign-in runs to its end.
TEST_F(HeadlessV2CubitTest, TheGermanPageSignsInWithItsBase64Cookie)
{
    server.setScenario("umlauts");
    auto cubit = makeCubit(JsonFormScope::login);
    cubit->start(cubit->getJsonData());
    ASSERT_EQ(cubit->currentForm()->formId, "login-username");
    // The two equals signs are part of the value; without them the post below would carry a
    // different session.
    EXPECT_EQ(cubit->cookiesFor(server.baseUrl() + "/auth/x"), "STUB_SESSION=AAAAAQ==");
    type("userIdentity", "ann@example.com");
    pressNext(*cubit);
    EXPECT_EQ(header(service->requests.at(1), "cookie"), "STUB_SESSION=AAAAAQ==");
    EXPECT_TRUE(popups.empty());
    ASSERT_EQ(cubit->currentForm()->formId, "login-otp");
    cubit->start(cubit->submit({cubit->state().formFields.at(0).copyWith(std::string(stub::kOtpCode))}));
    ASSERT_EQ(cubit->currentForm()->formId, "login-pin");
    type("pin", stub::kPin);
    pressNext(*cubit);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].code, server.lastIssuedCode());
}

// A line break (or any other white space) in the error paragraph is no error: the
// page's form is taken in.
TEST_F(HeadlessV2CubitTest, AnErrorParagraphOfWhiteSpaceLeavesThePageReadable)
{
    const std::string base = server.baseUrl();
    auto cubit = makeCubit(JsonFormScope::login);
    for (const char* blank : {"\n", "\r\n", "\t \n", " "}) {
        popups.clear();
        // Written out here, as formPage has no place for an error paragraph. The JSON quotes are
        // therefore given as entities by hand.
        service->canned.push_back(page(std::string("<html><body><p id=\"error-msg\">") + blank + "</p>"
                                       + "<form id=\"f1\" action=\"" + base + "/p\"><input id=\"jsonInput\" value=\""
                                       + "{&quot;formId&quot;:&quot;f1&quot;,&quot;formInputs&quot;:[]}\"></form></body></html>"));
        cubit->start(cubit->getJsonData());
        EXPECT_TRUE(popups.empty()) << "[" << blank << "]";
        // A popup-free fetch alone would not prove enough: the form must have become the current
        // one.
        ASSERT_TRUE(cubit->currentForm()) << "[" << blank << "]";
        EXPECT_EQ(cubit->currentForm()->formId, "f1");
        EXPECT_FALSE(cubit->state().isLoading);
    }
}

TEST_F(HeadlessV2CubitTest, OneTimeCodeStatesAndValidationPopups)
{
    const std::string base = server.baseUrl();
    auto cubit = makeCubit(JsonFormScope::login);
    service->canned.push_back(page(formPage(
        base + "/p", R"({"formId":"o","formInputs":[{"key":"otp","type":"otp","attributes":{"otpRetryTime":30}}]})")));
    cubit->start(cubit->getJsonData());
    EXPECT_TRUE(cubit->state().otpDisabled);
    EXPECT_EQ(cubit->state().otpDisabledRemTime, 30);
    EXPECT_FALSE(cubit->state().showOtpResendButton);
    EXPECT_TRUE(cubit->state().isNextButtonEnabled); // an otp field takes no part in the Next rule
    // While the entry is disabled, the remaining time goes to otpDisabledRemTime and the resend
    // time stays at 0.
    cubit->setOtpResendRemTime(12);
    EXPECT_EQ(cubit->state().otpDisabledRemTime, 12);
    EXPECT_EQ(cubit->state().otpResendRemTime, 0);

    service->canned.push_back(page(formPage(
        base + "/p", R"({"formId":"o2","formInputs":[{"key":"otp","type":"otp","attributes":{"resendCodeModel":{"resend":false,"timer":0}}}]})")));
    cubit->start(cubit->getJsonData());
    EXPECT_FALSE(cubit->state().otpDisabled);
    EXPECT_TRUE(cubit->state().showOtpResendButton);
    EXPECT_FALSE(cubit->state().showNextButton);
    // The expiry comes from outside, through this call; it marks the code as expired and raises a
    // popup of its own.
    cubit->sessionExpired();
    EXPECT_TRUE(cubit->state().otpExpired);
    EXPECT_EQ(popups.back().title, "Operation Timed Out");

    service->canned.push_back(page(formPage(
        base + "/p", R"({"formId":"v","formInputs":[{"key":"a","type":"text","error":{"title":{"en":"Bad"},)"
                     R"("buttons":[{"text":{"en":"1"}},{"text":{"en":"2"}},{"text":{"en":"3"}}]}}]})")));
    cubit->start(cubit->getJsonData());
    // The control's refusal makes the field's own error appear as the popup instead of a post.
    controls.at("a")->valid = false;
    const auto before = service->requests.size();
    pressNext(*cubit);
    EXPECT_EQ(service->requests.size(), before); // nothing posted
    EXPECT_EQ(popups.back().title, "Bad");
    // The field's error names three buttons and the popup gets two.
    EXPECT_EQ(popups.back().buttons.size(), 2u);
    // The flag stays set until resetPopup is called; closing the popup through a recorded button
    // is not part of this check.
    EXPECT_TRUE(cubit->state().showingPopup);
    cubit->resetPopup();
    EXPECT_FALSE(cubit->state().showingPopup);
}

TEST_F(HeadlessV2CubitTest, ButtonActionsMapToTheHoldersOperations)
{
    auto cubit = makeCubit(JsonFormScope::login);
    cubit->start(cubit->getJsonData());
    int popped = 0;
    const auto onPop = [&] { ++popped; };
    ButtonModel button;
    button.action = ButtonAction::ok;
    // onTapForAction only returns the handler; the second pair of parentheses runs it.
    UiHelper::onTapForAction(button, onPop, cubit.get())();
    EXPECT_EQ(popped, 1);
    button.action = ButtonAction::exit;
    EXPECT_FALSE(UiHelper::onTapForAction(button, onPop)); // no holder: no action
    button.action = ButtonAction::removeAccount;
    int removals = 0;
    // Counts the state changes in which the removal flag is set. The flag is a short signal: set
    // in one state and cleared by the time the handler returns, so looking at the state afterwards
    // would miss it.
    QObject::connect(cubit.get(), &bloc::BlocBase::stateChanged, cubit.get(), [&] {
        removals += cubit->state().doRemoveAccount;
    });
    UiHelper::onTapForAction(button, onPop, cubit.get())();
    EXPECT_EQ(removals, 1);
    EXPECT_FALSE(cubit->state().doRemoveAccount); // handed over, ready for the next press
    UiHelper::onTapForAction(button, onPop, cubit.get())(); // after a removal that failed
    EXPECT_EQ(removals, 2);
    button.action = ButtonAction::registration;
    UiHelper::onTapForAction(button, onPop, cubit.get())(); // not supported: nothing changes
    button.action = ButtonAction::forgotPin;
    UiHelper::onTapForAction(button, onPop, cubit.get())();
    // The button changes the scope of the same cubit, and with it the client id in the authorize
    // address.
    EXPECT_EQ(cubit->scope(), JsonFormScope::forgotPin);
    EXPECT_NE(cubit->authorizeUrl().find("client_id=stub-forgot-pin&"), std::string::npos);
}

} // namespace
} // namespace headless_v2

#include "bloc/manual_clock.h"
#include "headless_v2/src/domain/cubit/custom_countdown.h"

namespace headless_v2 {
namespace {

// The resend countdown without a "timer": 90 s shown as 1:30, 1:29, ... 0:00, and the
// resend link one second after 0:00.
TEST(CustomCountdownTest, RunsOnTheClockAndEndsOneSecondAfterZero)
{
    bloc::ManualClock clock;
    std::vector<std::string> shown;
    int ended = 0;
    {
        // The first report comes one second after the start with 89 left, shown as "1:29"; the
        // full 90 is not reported through this callback.
        CustomCountdown countdown(
            clock, 90, [&](std::int64_t left) { shown.push_back(field_rules::toHHMMSS(left)); }, [&] { ++ended; },
            "Resend");
        clock.advance(std::chrono::seconds(1));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "1:29");
        // One large step must still run every tick in between: 1 + 89 seconds bring the display to
        // "0:00", and the end is not yet reported.
        clock.advance(std::chrono::seconds(89));
        EXPECT_EQ(shown.back(), "0:00");
        EXPECT_EQ(ended, 0);
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(countdown.running());
        clock.advance(std::chrono::seconds(5));
        // Time that passes after the end must not report it again.
        EXPECT_EQ(ended, 1);
    }
    // A length of zero ends within the constructor, without the clock moving, so the end callback
    // has to be ready for use before the object is complete. The count goes from 1 to 2.
    CustomCountdown zero(clock, 0, {}, [&] { ++ended; }, "Session");
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(zero.running());
}

} // namespace
} // namespace headless_v2
