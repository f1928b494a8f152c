/*
 * Runs a flow of server-made forms: it fetches a page, reads the form in it, publishes the form as
 * state, and posts the user's input back until an answer ends the flow. getJsonData fetches and
 * postForm posts; both hand a 200 answer to processResponse, and a 302 answer to a post either
 * ends the flow or leads back to getJsonData. A stop source stands for the running flow: each
 * request holds its token and drops an answer that comes after a restart, a leave or the
 * destructor. Failures reach the user as popups, and a page that could not be fetched also leaves
 * a Retry button.
 */
#include "headless_v2/src/domain/cubit/headless_v2_cubit.h"

#include "headless_v2/src/domain/cubit/ui_helper.h"
#include "headless_v2/src/domain/flow_rules.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.headless_v2.debug=true")
Q_LOGGING_CATEGORY(lcForms, "corvane.headless_v2", QtInfoMsg)
} // namespace

namespace headless_v2 {
namespace {

std::optional<std::string> textOf(const std::optional<Name>& name)
{
    return name ? name->getLocaleName() : std::nullopt;
}

// A field without attributes, or without the flag, counts as required.
bool isOptionalField(const FormFieldModel& field)
{
    return field.attributes && field.attributes->optional.value_or(false);
}

// The answer's page as UTF-8, decoded in the charset it declares.
std::string pageText(const sdk_handler::HttpResponseModel& response)
{
    const std::string bytes = response.body ? std::string(response.body->begin(), response.body->end()) : std::string();
    const auto contentType = response.header("content-type");
    return bodyText(bytes, contentType ? std::optional<std::string_view>(*contentType) : std::nullopt);
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 may be as plain char.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The text with its first "%d" standing for the number.
std::string withNumber(std::string text, int number)
{
    // Text without "%d" comes back unchanged. "Status %d" with 503 becomes "Status 503".
    if (const std::size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

// The SDK gives up on a request (its answer time-out) or refuses it by raising. To the flow
// either is a request without an answer: nothing. The error's text is not logged: it may
// describe the answer. These touch only their arguments.
QCoro::Task<std::optional<sdk_handler::HttpResponseModel>> answerOf(std::shared_ptr<HeadlessV2Service> service,
                                                                     sdk_handler::HttpRequestModel request)
{
    try {
        auto sending = service->sendHttpRequest(std::move(request)); // a named task: GCC 12
        auto answer = co_await std::move(sending);
        co_return std::optional<sdk_handler::HttpResponseModel>(std::move(answer));
    } catch (const std::exception&) {
        qCDebug(lcForms) << "The SDK gave no answer to a request of the flow";
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ClientData>> clientDataOf(std::shared_ptr<HeadlessV2Service> service)
{
    try {
        auto asking = service->getClientData();
        co_return co_await std::move(asking);
    } catch (const std::exception&) {
        qCDebug(lcForms) << "The SDK gave no client data";
        co_return std::nullopt;
    }
}

// Nothing when the SDK gave no answer; an answer without a token is a token of its own.
QCoro::Task<std::optional<std::optional<std::string>>> accessTokenOf(std::shared_ptr<HeadlessV2Service> service)
{
    try {
        auto asking = service->getAccessToken();
        auto token = co_await std::move(asking);
        // The outer optional is made explicitly so that a missing token stays a value inside it.
        // getJsonData gives up when the outer one is empty, but goes on with an empty inner one.
        co_return std::optional<std::optional<std::string>>(std::move(token));
    } catch (const std::exception&) {
        qCDebug(lcForms) << "The SDK gave no access token";
        co_return std::nullopt;
    }
}

} // namespace

// Only prepares the first address from the scope and a new nonce; no request goes out until
// getJsonData runs.
HeadlessV2Cubit::HeadlessV2Cubit(Params params, QObject* parent)
    : bloc::Cubit<HeadlessV2State>(HeadlessV2State{}, parent)
    , m_params(std::move(params))
    , m_scope(m_params.scope)
    , m_nonce(newAuthorizeNonce())
    , m_authorizeUrl(m_params.config.getUrl(m_scope, m_nonce))
{
}

HeadlessV2Cubit::~HeadlessV2Cubit()
{
    m_flow.request_stop(); // nobody is left to take the flow's answers, nor the host's sign-in
}

// The old source must be stopped before it is replaced. Requests under way hold tokens of the old
// source, and once it is overwritten nothing here could tell them to drop their answers.
std::stop_token HeadlessV2Cubit::restartFlow()
{
    m_flow.request_stop();
    m_flow = std::stop_source();
    return m_flow.get_token();
}

void HeadlessV2Cubit::leave()
{
    if (m_handedOver)
        return;
    restartFlow();
}

// Cookies are stored and picked for sending by this same clock, in whole seconds of UTC, so a
// clock passed in the parameters decides both. Without one the system time counts.
web_address::CookieTime HeadlessV2Cubit::now() const
{
    const QDateTime time = m_params.clock ? m_params.clock->nowUtc() : QDateTime::currentDateTimeUtc();
    return web_address::CookieTime(std::chrono::seconds(time.toSecsSinceEpoch()));
}

// An address that cannot be parsed gets no cookies; postForm then leaves the header out.
std::string HeadlessV2Cubit::cookiesFor(const std::string& url) const
{
    const auto address = web_address::parseWebAddress(url);
    // the form protocol's own cookie header: no blank after ";"
    return address ? m_cookieJar.header(*address, now(), ";") : std::string();
}

// Edits a copy of the state and emits it whole. Fields changed in one call therefore reach the
// listeners together, while two calls are two states, which triggerRemoveAccount depends on.
void HeadlessV2Cubit::change(const std::function<void(HeadlessV2State&)>& edit)
{
    HeadlessV2State next = state();
    edit(next);
    emit_(std::move(next));
}

// Without a popup callback the request is dropped. The callers set showingPopup before they come
// here, and resetPopup or the next page clears it.
void HeadlessV2Cubit::requestPopup(std::optional<std::string> title, std::optional<std::string> message,
                                   std::vector<PopupButton> actions)
{
    if (m_params.onPopupRequest)
        m_params.onPopupRequest(std::move(title), std::move(message), std::move(actions));
}

// Fetches one page: client data first, then the access token if the scope needs one, then the page
// itself. Without a url it starts a new flow at the authorize address; with one it continues the
// running flow. The flow's token is taken before the first wait, so a restart during any of the
// waits is noticed.
bloc::Handler<void> HeadlessV2Cubit::getJsonData(std::optional<std::string> url)
{
    emit_(HeadlessV2State{});
    // a redirect's page belongs to the flow that asked for it; a fresh start is a new flow
    const std::stop_token flow = url ? m_flow.get_token() : restartFlow();
    auto asking = clientDataOf(m_params.service); // a named task: GCC 12
    const auto clientData = co_await std::move(asking);
    // The token is a local and stays valid after the cubit is gone, whose destructor requests the
    // stop. This check has to come before any use of a member after a wait, here and after each
    // wait below.
    if (flow.stop_requested())
        co_return; // the flow started afresh meanwhile, or the user left it
    if (!clientData) {
        pageNotHad(std::nullopt); // the SDK's request failed
        co_return;
    }
    const std::string address = url.value_or(m_authorizeUrl);
    sdk_handler::HttpRequestModel request;
    request.url = address;
    request.method = sdk_handler::HttpMethod::get;
    request.bytes = m_params.requestBytes;
    // the device's identity goes to the identity server only, never to a server that a
    // redirect names
    if (isIdentityServerAddress(address, m_params.config.baseAuthUrl)) {
        // Stays empty when the scope needs no token or the SDK answered without one;
        // identityHeaders gets it either way.
        std::optional<std::string> token;
        if (needsAccessToken(m_scope)) {
            auto fetching = accessTokenOf(m_params.service);
            const auto answer = co_await std::move(fetching);
            if (flow.stop_requested())
                co_return;
            if (!answer) {
                pageNotHad(std::nullopt);
                co_return;
            }
            token = *answer;
        }
        for (const auto& [name, value] : identityHeaders(m_scope, *clientData, m_params.userIdHeader, token))
            request.headers.set(name, value);
    }
    auto sending = answerOf(m_params.service, std::move(request));
    const auto response = co_await std::move(sending);
    if (flow.stop_requested())
        co_return;
    if (!response || noAnswer(*response)) {
        pageNotHad(std::nullopt);
        co_return;
    }
    // Cookies are stored before the page is judged, so they are kept even when its status or
    // content is refused, and the post of the form finds them.
    updateCookie(*response, address);
    if (!processResponse(response->code, pageText(*response), address))
        pageNotHad(response->code);
}

// Tells three cases apart. No number means no answer came, which gets the network text and popup.
// 200 means a page came but could not be used, and any other status is written into the message,
// such as 503 in place of "%d".
void HeadlessV2Cubit::pageNotHad(std::optional<int> answeredWith)
{
    if (!answeredWith) {
        const auto& popup = m_params.textConfig.networkPopup;
        offerRetry(popup.title, popup.message);
        showNetworkPopup();
        return;
    }
    // the connection worked: the page says what the server did
    const auto& failed = m_params.textConfig.failedPage;
    offerRetry(failed.title, *answeredWith == 200 ? failed.message : withNumber(failed.statusMessage, *answeredWith));
    showSevereErrPopup();
}

void HeadlessV2Cubit::offerRetry(const std::string& title, const std::string& message)
{
    // the page that could not be had leaves Retry in its place, never a blank page
    const auto& popup = m_params.textConfig.networkPopup;
    // getJsonData emptied the state before it asked for the page, so only what is set here has to
    // be filled in.
    change([&](HeadlessV2State& s) {
        s.isLoading = false;
        s.showHeaderLogo = true;
        s.offersRetry = true;
        s.formTitle = title;
        s.formDescription = message;
        ButtonModel retry;
        retry.text = Name(popup.buttonText, popup.buttonText);
        retry.action = ButtonAction::reloadFlow;
        retry.includeInFormElement = true;
        s.formButtons = {retry};
        s.isNextButtonEnabled = true;
    });
}

// Takes in the page of an answer. True means the page was dealt with, which includes a severe
// error already shown in a popup; false leaves it to the caller to tell the user. Loading ends on
// each path except an accepted end of the flow.
bool HeadlessV2Cubit::processResponse(int status, const std::string& body, const std::string& pageUrl)
{
    if (status != 200) {
        qCDebug(lcForms) << "JSON form http request failed with" << status;
        change([](HeadlessV2State& s) { s.isLoading = false; });
        return false;
    }
    try {
        const FormPage page = FormPage::read(body);
        // Errors come first: a page with a severe error is not read any further, neither as a form
        // nor as the end of the flow.
        if (!isSevereError(page)) {
            // the response mode is form post: the server's last page posts the code on
            if (page.postUrl && isRedirectAddress(*page.postUrl, m_params.config.redirectUrl))
                return endFlow(pageUrl, flowEndFromInputs(page.accessToken, page.authCode));
            FormModel form = FormModel::fromJson(page.jsonInput.value_or(""));
            // The id is required because the code below dereferences it without another check.
            if (!form.formId)
                throw FormFormatException("Key \"formId\": expected a text");
            // This form ends the flow without a token or a code.
            if (*form.formId == "delete-account-success")
                return endFlow(pageUrl, FlowEnd{});
            std::optional<std::string> postUrl;
            if (page.postUrl) {
                // The target is settled here, once, and postForm uses it as it stands in the
                // state. A form whose target is refused is treated like a page that cannot be
                // read.
                postUrl = postTarget(*page.postUrl, pageUrl, m_params.config.baseAuthUrl);
                if (!postUrl)
                    throw FormFormatException("The form is not posted to the identity server");
            }
            m_pageUrl = pageUrl;
            // Done before the form is copied into m_currentForm, so that the form posted later
            // holds the saved inputs too.
            fillPersistedData(form);
            // The current form must move to m_previousForm before the new one replaces it:
            // persistPreviousForm and handleOtpStates compare the new form with the one before it.
            m_previousForm = std::move(m_currentForm);
            m_currentForm = form;
            // Only a different form id counts as leaving the first form; the same form sent again,
            // for instance with an error, does not.
            if (m_previousForm && m_previousForm->formId && *m_previousForm->formId != *form.formId)
                m_onFirstForm = false;
            if (persistPreviousForm(form)) {
                // The fields and controls on screen stay with what the user typed. Only the action
                // status and the post address come from the new page.
                m_currentForm = m_previousForm->copyWith(std::nullopt, form.formActionStatus);
                change([&](HeadlessV2State& s) { s.postUrl = postUrl; });
            } else {
                // The map is filled before the controls are made: each control reports its
                // entry's first text while it is made, and that report decides over the
                // server's value (a password entry starts empty, a change-text entry counts
                // only once changed). Next is set once, with the state that shows them.
                m_fieldFillData.clear();
                initFieldFillData(form.fields);
                std::vector<std::shared_ptr<FieldControl>> controls;
                {
                    m_makingControls = true;
                    struct Making
                    {
                        bool& flag;
                        ~Making() { flag = false; } // also when a field has no control
                    } making{m_makingControls};
                    // An entry is added for every field, null when there is no factory, so that
                    // controls and fields keep the same index. validateAndSubmit pairs them by it
                    // and skips the null ones.
                    for (std::size_t i = 0; i < form.fields.size(); ++i)
                        controls.push_back(m_params.makeControl ? m_params.makeControl(form.fields[i], static_cast<int>(i))
                                                                : nullptr);
                }
                // Read only after the controls have reported. A form without required entries has
                // an empty map, and Next is enabled at once.
                const bool nextEnabled = allFieldsFilled();
                change([&](HeadlessV2State& s) {
                    // Fills the one-time-code part of the same copy, so the form and its code
                    // state are emitted as one state.
                    handleOtpStates(form, s);
                    s.isFullScreenWithoutFields = *form.formId == "registration-complete";
                    s.formTitle = textOf(form.formDisplayTitle);
                    s.formDescription = textOf(form.formDescription);
                    s.formFields = form.fields;
                    s.formButtons = form.formDisplayButtons;
                    s.showHeaderLogo = form.formDisplayHeader;
                    s.forms = std::move(controls);
                    s.postUrl = postUrl;
                    s.isNextButtonEnabled = nextEnabled;
                });
            }
        }
        change([](HeadlessV2State& s) { s.isLoading = false; });
        return true;
    } catch (const std::exception& error) {
        qCDebug(lcForms) << "JSON form parsing failed with exception" << error.what();
        change([](HeadlessV2State& s) { s.isLoading = false; });
        return false;
    }
}

// Shows the popup for a page's error, if it has one, and returns whether the error is severe.
// After an error that is not severe, processResponse goes on to read the form behind the popup.
// Exceptions thrown here are caught there and make the page count as unreadable.
bool HeadlessV2Cubit::isSevereError(const FormPage& page)
{
    // Each page that is read starts without a popup; showErrPopup sets the flag again when there
    // is an error.
    change([](HeadlessV2State& s) { s.showingPopup = false; });
    if (!hasErrorText(page.errorMsg))
        return false;
    const FormErrorModel error = FormErrorModel::fromJson(*page.errorMsg);
    if (error.bottomPopUpTitle)
        throw FormFormatException("Error descriptions with a bottom popup title are not supported");
    showErrPopup(error);
    return error.severe;
}

void HeadlessV2Cubit::showErrPopup(const FormErrorModel& error)
{
    // The host holds the buttons' actions and may run them after the cubit is gone, so they keep a
    // QPointer and not a plain this.
    QPointer<HeadlessV2Cubit> self(this);
    std::vector<PopupButton> buttons;
    const bool forbidden = error.errorCode == "403";
    for (const auto& button : error.buttons) {
        PopupButton popupButton;
        popupButton.label = button.text.getLocaleName().value_or("");
        // The first button gets the focus.
        popupButton.focused = buttons.empty();
        popupButton.onPressed = [self, button, forbidden] {
            if (!self)
                return;
            // A copy, because closing may destroy the cubit and its parameters with it.
            const auto closeTop = self->m_params.closeTop;
            if (button.action != ButtonAction::ok && button.action != ButtonAction::retry
                && button.action != ButtonAction::exit && closeTop)
                closeTop();
            // With error code 403 the button logs out instead of running its own action. self is
            // checked again after the closing for the reason above.
            if (forbidden) {
                if (closeTop)
                    closeTop();
                if (self && self->m_params.onLogout)
                    self->m_params.onLogout();
            } else if (const auto action = UiHelper::onTapForAction(button, closeTop, self.data())) {
                action();
            }
        };
        buttons.push_back(std::move(popupButton));
    }
    change([](HeadlessV2State& s) { s.showingPopup = true; });
    const auto title = textOf(error.title).value_or(m_params.textConfig.failedPage.title);
    // For this one code the message comes from the text configuration and the server's own message
    // is not shown.
    const auto message = error.errorCode == "513_4041" ? m_params.textConfig.deviceUnlinkedMessage
                                                       : textOf(error.errorMessage).value_or("");
    if (buttons.empty()) {
        // Used only when the server sent no buttons. After a severe error the single OK button
        // starts the flow again with a new nonce, except in the removeDevice and changePin scopes,
        // where it just closes the popup.
        const bool restart = error.severe && m_scope != JsonFormScope::removeDevice && m_scope != JsonFormScope::changePin;
        buttons.push_back(okPopButton([self, restart] {
            if (!self)
                return;
            if (self->m_params.closeTop)
                self->m_params.closeTop();
            if (restart && self)
                self->replaceWithFlow(self->m_scope);
        }));
    }
    requestPopup(title, message, std::move(buttons));
}

void HeadlessV2Cubit::showSevereErrPopup()
{
    QPointer<HeadlessV2Cubit> self(this);
    change([](HeadlessV2State& s) { s.showingPopup = true; });
    requestPopup(std::nullopt, m_params.textConfig.severeErrorMessage, {okPopButton([self] {
                     if (self)
                         self->exitFlow();
                 })});
}

// Without an action of its own the button runs closeTop. It has the focus in both cases.
PopupButton HeadlessV2Cubit::okPopButton(std::function<void()> onPressed)
{
    return PopupButton{m_params.textConfig.okText, onPressed ? std::move(onPressed) : m_params.closeTop, true};
}

bool HeadlessV2Cubit::noAnswer(const sdk_handler::HttpResponseModel& response)
{
    return !response.answered();
}

void HeadlessV2Cubit::showNetworkPopup()
{
    change([](HeadlessV2State& s) { s.showingPopup = true; });
    const auto& popup = m_params.textConfig.networkPopup;
    requestPopup(popup.title, popup.message, {okPopButton()});
}

// Header names are compared in lower case, as HTTP names ignore case, and each set-cookie header
// is stored on its own. The jar also gets the address that answered, so an address that cannot be
// parsed stores nothing.
void HeadlessV2Cubit::updateCookie(const sdk_handler::HttpResponseModel& response, const std::string& address)
{
    const auto from = web_address::parseWebAddress(address);
    if (!response.headers || !from)
        return;
    for (const auto& [name, value] : *response.headers) {
        if (name && value && lower(*name) == "set-cookie")
            m_cookieJar.store(*from, *value, now());
    }
}

// Nothing is returned when there is no location or when parseRedirect does not find the flow's end
// in it. postForm then treats the location as the address of the next page.
std::optional<FlowEnd> HeadlessV2Cubit::parseToken(const sdk_handler::HttpResponseModel& response) const
{
    const auto location = response.header("location");
    if (!location)
        return std::nullopt;
    auto end = parseRedirect(*location, m_params.config.redirectUrl);
    if (!end)
        qCDebug(lcForms) << "Failed to parse token";
    return end;
}

// Hands the result to the host, but only when the identity server gave the answer. A refused end
// returns false, which the callers show as a failure: getJsonData with the Retry page, submit with
// the severe error popup.
bool HeadlessV2Cubit::endFlow(const std::string& answeredBy, const FlowEnd& end)
{
    if (!isIdentityServerAddress(answeredBy, m_params.config.baseAuthUrl)) {
        qCWarning(lcForms) << "A flow's end from" << web_address::addressForLog(answeredBy).c_str()
                           << "is refused: not the identity server";
        change([](HeadlessV2State& s) { s.isLoading = false; });
        return false;
    }
    if (m_params.onSuccess)
        m_params.onSuccess(m_scope, end.accessToken, end.authCode);
    return true; // the flow stays loading: the host takes over
}

// Posts the form and deals with the answer. True means there is nothing left to tell the user: the
// page was taken in, the flow was stopped, or the network popup is already up. False makes submit
// end the loading and show the severe error popup.
bloc::Handler<bool> HeadlessV2Cubit::postForm(std::string formJson)
{
    change([](HeadlessV2State& s) { s.isLoading = true; });
    // A copy, because the state may be replaced during the wait and the address is still needed
    // afterwards to store cookies and resolve a redirect.
    const auto postUrl = state().postUrl;
    if (!postUrl)
        co_return false;
    sdk_handler::HttpRequestModel request;
    request.url = *postUrl;
    request.method = sdk_handler::HttpMethod::post;
    request.body = formPostBody(formJson);
    request.contentType = "application/x-www-form-urlencoded";
    request.bytes = m_params.requestBytes;
    const std::string cookies = cookiesFor(*postUrl);
    if (!cookies.empty())
        request.headers.set("cookie", cookies);
    // Joins the running flow and does not restart it, so a post is dropped only when something
    // else stops the flow.
    const std::stop_token flow = m_flow.get_token();
    auto sending = answerOf(m_params.service, std::move(request));
    const auto response = co_await std::move(sending);
    if (flow.stop_requested())
        co_return true; // the flow started afresh meanwhile, or the user left it: for nobody
    if (!response || noAnswer(*response)) {
        // the form stays as it was, to be sent again (the server may have taken it)
        change([](HeadlessV2State& s) { s.isLoading = false; });
        showNetworkPopup();
        co_return true;
    }
    // Stored before the redirect is looked at, whatever the status, so cookies set by a 302 are
    // kept as well.
    updateCookie(*response, *postUrl);
    if (response->code == 200) {
        // a page that cannot be read is a failure the user is told of, not a success
        co_return processResponse(200, pageText(*response), *postUrl);
    }
    // Only 200 and 302 are handled; a 500, for example, ends in the severe error popup.
    if (response->code != 302)
        co_return false;
    // the post went to the identity server (postTarget), so this is its answer
    if (const auto end = parseToken(*response))
        co_return endFlow(*postUrl, *end);
    const auto page = web_address::parseWebAddress(*postUrl);
    const std::string location = response->header("location").value_or("");
    // A relative location is resolved against the address that was posted to. One that cannot be
    // resolved, or whose transport is not allowed, is not followed.
    const auto next = page ? web_address::resolveAgainst(location, *page) : std::nullopt;
    if (!next || !web_address::isAllowedTransport(*next))
        co_return false;
    web_address::WebAddress target = *next;
    // A fragment is not part of an HTTP request, so it is removed before the address is fetched.
    target.fragment.reset();
    // getJsonData reports its own failures, so the post counts as handled from here on. Passing an
    // address keeps the redirect in the same flow.
    spawn(getJsonData(target.toString()));
    co_return true;
}

bool HeadlessV2Cubit::busy() const
{
    // loading from the moment a request goes until the page that answers it is taken in, and
    // for good once the flow has ended
    return state().isLoading;
}

bloc::Handler<void> HeadlessV2Cubit::submit(std::vector<FormFieldModel> fields)
{
    if (busy())
        co_return; // one press, one post: a second post of the step would find the server moved on
    // Inputs marked for saving are stored before the post, so they fill the form again even if
    // this post fails.
    for (const auto& field : fields)
        persistData(field);
    // The given fields take the place of the form's own in the posted copy only; m_currentForm
    // stays as it is. resendEmail uses this to send a single field.
    const std::string json = m_currentForm ? m_currentForm->copyWith(fields).toJson() : std::string();
    auto posting = postForm(json);
    const bool posted = co_await std::move(posting);
    // postForm also returns true for a stopped flow, when the cubit may be gone, so no member may
    // be used before this return.
    if (posted)
        co_return;
    change([](HeadlessV2State& s) { s.isLoading = false; });
    showSevereErrPopup();
}

// Checks the controls in order and submits only when all of them pass. The first one that fails
// brings up a popup and ends the run; values of the fields before it have by then been written
// into the form.
bloc::Handler<void> HeadlessV2Cubit::validateAndSubmit(std::vector<FormFieldModel> fields,
                                                     std::vector<std::shared_ptr<FieldControl>> controls)
{
    if (busy())
        co_return; // no check and no popup for a press that sends nothing
    for (std::size_t i = 0; i < controls.size() && i < fields.size(); ++i) {
        // A field without a control is not checked and goes out with the value it came with.
        if (!controls[i])
            continue;
        if (!controls[i]->validate()) {
            qCDebug(lcForms) << "validation failed for filed with key:" << fields[i].key.value_or("").c_str();
            change([](HeadlessV2State& s) { s.showingPopup = true; });
            const auto& error = fields[i].error;
            std::vector<PopupButton> buttons;
            if (error && !error->buttons.empty()) {
                // At most two of the server's buttons are shown; with none the popup gets a plain
                // OK.
                for (std::size_t b = 0; b < error->buttons.size() && b < 2; ++b)
                    buttons.push_back(UiHelper::toButtonWidget(error->buttons[b], m_params.closeTop));
            } else {
                buttons.push_back(okPopButton());
            }
            const std::string& errorTitle = m_params.textConfig.failedPage.title;
            requestPopup(error ? textOf(error->title).value_or(errorTitle) : errorTitle,
                         error ? textOf(error->errorMessage) : std::nullopt, std::move(buttons));
            co_return;
        }
        // The control holds what the user entered, so its value replaces the field's before the
        // field is stored and sent.
        fields[i].value = controls[i]->getValue();
        fields[i].isClicked = controls[i]->isClicked();
        updateFieldJson(fields[i]);
    }
    auto submission = submit(std::move(fields));
    co_await std::move(submission);
}

// Replaces the form's field that has the same key and publishes the new list. A key the form does
// not know changes nothing.
void HeadlessV2Cubit::updateFieldJson(const FormFieldModel& field)
{
    if (!m_currentForm || !field.key || field.key->empty())
        return; // a field that names no field of the form replaces nothing
    auto& fields = m_currentForm->fields;
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const FormFieldModel& f) { return f.key == field.key; });
    if (found == fields.end())
        return;
    *found = field;
    change([&](HeadlessV2State& s) { s.formFields = m_currentForm->fields; });
}

// Makes one entry per required field of these four types that has a key. Fields of other types get
// none and so never hold back Next. If two fields share a key, they share an entry and the later
// one decides its value.
void HeadlessV2Cubit::initFieldFillData(const std::vector<FormFieldModel>& fields)
{
    for (const auto& field : fields) {
        const std::string type = field.type.value_or("");
        if ((type == "text" || type == "password" || type == "date" || type == "changeText") && field.key
            && !isOptionalField(field)) {
            const bool filled = field.value && !field.value->empty();
            const auto known = std::find_if(m_fieldFillData.begin(), m_fieldFillData.end(),
                                            [&](const auto& entry) { return entry.first == *field.key; });
            if (known != m_fieldFillData.end())
                known->second = filled;
            else
                m_fieldFillData.emplace_back(*field.key, filled);
        }
    }
}

// A key without an entry, such as that of an optional field, is not added; otherwise an empty
// optional field could hold back Next.
void HeadlessV2Cubit::updateFieldFillData(const std::string& key, bool filled)
{
    const auto known = std::find_if(m_fieldFillData.begin(), m_fieldFillData.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    if (known != m_fieldFillData.end())
        known->second = filled;
    checkAndEnableNextButton();
}

bool HeadlessV2Cubit::allFieldsFilled() const
{
    return std::all_of(m_fieldFillData.begin(), m_fieldFillData.end(), [](const auto& e) { return e.second; });
}

void HeadlessV2Cubit::checkAndEnableNextButton()
{
    if (m_makingControls)
        return; // the new form's state sets Next once every control has reported
    const bool all = allFieldsFilled();
    change([all](HeadlessV2State& s) { s.isNextButtonEnabled = all; });
}

// The old fields stay only if the server asks for it and the form is the same one with as many
// fields. The controls on screen are paired with the fields by index, so a different number could
// not be matched.
bool HeadlessV2Cubit::persistPreviousForm(const FormModel& next) const
{
    return next.showPreviousInputs.value_or(false) && m_previousForm && m_previousForm->formId == next.formId
           && m_previousForm->fields.size() == next.fields.size();
}

void HeadlessV2Cubit::persistData(const FormFieldModel& field)
{
    if (!m_currentForm || !field.attributes || !field.attributes->saveInputs.value_or(false))
        return;
    // The key joins form and field: field "user" of form "login" is saved as "login-user", so
    // equal field keys in different forms do not collide. A missing value is saved as empty text.
    m_savedInputs[m_currentForm->formId.value_or("") + "-" + field.key.value_or("")] = field.value.value_or("");
}

void HeadlessV2Cubit::fillPersistedData(FormModel& form) const
{
    for (auto& field : form.fields) {
        if (!field.attributes || !field.attributes->saveInputs.value_or(false))
            continue;
        const auto saved = m_savedInputs.find(form.formId.value_or("") + "-" + field.key.value_or(""));
        // The saved input wins over the value the server sent, even when it is empty.
        if (saved != m_savedInputs.end())
            field = field.copyWith(saved->second);
    }
}

// Sets the one-time-code part of the state for a new form. A form without a code field clears it,
// and so does one whose id differs from the previous form's. The same form sent again keeps the
// running times and changes only what the cases below set.
void HeadlessV2Cubit::handleOtpStates(const FormModel& form, HeadlessV2State& s) const
{
    const auto reset = [&s] {
        s.showNextButton = true;
        s.showOtpResendButton = false;
        s.otpResendRemTime = 0;
        s.otpDisabled = false;
        s.otpSessionRemTime = 0;
        s.otpExpired = false;
    };
    const auto otp = std::find_if(form.fields.begin(), form.fields.end(),
                                  [](const FormFieldModel& f) { return f.getType() == JsonFormFieldType::otp; });
    if (otp == form.fields.end()) {
        reset();
        return;
    }
    if (!m_previousForm || m_previousForm->formId != form.formId)
        reset();
    const Attributes* a = otp->attributes ? &*otp->attributes : nullptr;
    // A retry time of 0 counts as none. With 30 the code entry is disabled, the count starts at 30
    // and the resend button is hidden.
    if (a && a->otpRetryTime && *a->otpRetryTime != 0) {
        s.otpDisabled = true;
        s.otpDisabledRemTime = *a->otpRetryTime;
        s.showOtpResendButton = false;
    } else if (a && a->resendCodeModel && a->resendCodeModel->timer == 0) {
        // A resend timer of 0 means there is nothing to wait for, so the resend button is offered
        // at once.
        s.showNextButton = false;
        s.showOtpResendButton = true;
    } else {
        s.showNextButton = false;
    }
}

void HeadlessV2Cubit::showPopup(std::optional<std::string> message, std::optional<std::string> title, bool showSubmit)
{
    QPointer<HeadlessV2Cubit> self(this);
    change([](HeadlessV2State& s) { s.showingPopup = true; });
    std::vector<PopupButton> buttons;
    // With showSubmit, OK closes the popup and then checks and sends the form. The fields and
    // controls are read from the state at the press, not when the popup was made.
    if (showSubmit) {
        buttons.push_back(PopupButton{m_params.textConfig.cancelText, m_params.closeTop, false});
        buttons.push_back(PopupButton{m_params.textConfig.okText,
                                      [self] {
                                          if (!self)
                                              return;
                                          if (self->m_params.closeTop)
                                              self->m_params.closeTop();
                                          // Closing the popup may have destroyed the cubit, so
                                          // self is tested a second time.
                                          if (self)
                                              self->start(self->validateAndSubmit(self->state().formFields,
                                                                                  self->state().forms));
                                      },
                                      true});
    } else {
        buttons.push_back(okPopButton());
    }
    requestPopup(std::move(title), std::move(message), std::move(buttons));
}

// Starts over with the given scope, which may be the current one. The call of getJsonData without
// an address stops requests of the old flow, and their late answers are dropped.
void HeadlessV2Cubit::replaceWithFlow(JsonFormScope scope)
{
    if (m_handedOver)
        return;
    // Has to be compared before m_scope is overwritten below. Saved inputs survive a restart of
    // the same scope but are not carried into another.
    if (scope != m_scope)
        m_savedInputs.clear();
    m_onFirstForm = true;
    m_previousForm.reset();
    m_nonce = newAuthorizeNonce();
    m_authorizeUrl = m_params.config.getUrl(scope, m_nonce);
    // Set before the fetch, because getJsonData chooses the headers and the access token by
    // m_scope.
    m_scope = scope;
    spawn(getJsonData());
}

void HeadlessV2Cubit::exitFlow()
{
    if (m_params.closeTop)
        m_params.closeTop();
}

void HeadlessV2Cubit::logout()
{
    if (m_handedOver)
        return;
    // The flow is stopped before the host is told, so an answer that arrives during or after the
    // logout changes nothing.
    leave();
    if (m_params.onLogout)
        m_params.onLogout();
}

void HeadlessV2Cubit::triggerRemoveAccount()
{
    // one state with the flag per press: the screen hands each one to the host, and a
    // removal that failed can be asked for again
    QPointer<HeadlessV2Cubit> self(this);
    change([](HeadlessV2State& s) { s.doRemoveAccount = true; });
    if (self) // the host may have closed the flow while it took the request
        change([](HeadlessV2State& s) { s.doRemoveAccount = false; });
}

// Posts only the form's userIdentity field, marked as a resend. Without a form or such a field it
// logs the fact and sends nothing.
void HeadlessV2Cubit::resendEmail()
{
    if (!m_currentForm) {
        qCDebug(lcForms) << "ResendEmail failed since there is no field in the form with the key userIdentity";
        return;
    }
    const auto& fields = m_currentForm->fields;
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [](const FormFieldModel& f) { return f.key == "userIdentity"; });
    if (found == fields.end()) {
        qCDebug(lcForms) << "ResendEmail failed since there is no field in the form with the key userIdentity";
        return;
    }
    // Works on a copy, so the resend mark does not stay in the current form and slip into its next
    // ordinary post.
    FormFieldModel field = found->copyWith();
    if (field.attributes) {
        field.attributes = field.attributes->copyWith();
        ResendCodeModel resend;
        resend.resend = true;
        field.attributes->resendCodeModel = resend;
    }
    spawn(submit({field}));
}

void HeadlessV2Cubit::resendOtp()
{
    if (busy())
        return; // the resend state stays as it is: nothing was sent
    // Goes to submit directly: the controls are neither checked nor read, as a new code can be
    // asked for while the code entry is still empty. The fields go out as the form last stored
    // them.
    spawn(submit(m_currentForm ? m_currentForm->fields : std::vector<FormFieldModel>{}));
    change([](HeadlessV2State& s) {
        s.otpResendRemTime = 0;
        s.showOtpResendButton = false;
        s.otpDisabled = false;
        s.otpDisabledRemTime = 0;
        s.otpExpired = false;
    });
}

// Offers the resend button and tells the user that the code has expired. Nothing is sent until the
// user asks for a new code.
void HeadlessV2Cubit::sessionExpired()
{
    change([](HeadlessV2State& s) {
        s.showOtpResendButton = true;
        s.otpExpired = true;
        s.otpSessionRemTime = 0;
        s.showingPopup = true;
    });
    requestPopup(m_params.textConfig.codeExpired.title, m_params.textConfig.codeExpired.message, {okPopButton()});
}

void HeadlessV2Cubit::enableResendButton()
{
    change([](HeadlessV2State& s) {
        s.showOtpResendButton = true;
        s.otpResendRemTime = 0;
    });
}

// No value leaves the count as it was; it does not reset it to 0.
void HeadlessV2Cubit::setOtpSessionRemTime(std::optional<std::int64_t> seconds)
{
    if (seconds)
        change([&](HeadlessV2State& s) { s.otpSessionRemTime = *seconds; });
}

void HeadlessV2Cubit::setOtpResendRemTime(std::optional<std::int64_t> seconds)
{
    if (!seconds)
        return;
    change([&](HeadlessV2State& s) {
        // One countdown feeds two counts. While the entry is disabled, 29 goes to
        // otpDisabledRemTime, otherwise to otpResendRemTime, and the other count is left alone.
        if (s.otpDisabled)
            s.otpDisabledRemTime = *seconds;
        else
            s.otpResendRemTime = *seconds;
    });
}

void HeadlessV2Cubit::resetPopup()
{
    change([](HeadlessV2State& s) { s.showingPopup = false; });
}

void HeadlessV2Cubit::onSubsequentLogin()
{
    if (m_handedOver)
        return;
    // As in logout, the flow is stopped before the host takes over.
    leave();
    if (m_params.onSubsequentLogin)
        m_params.onSubsequentLogin();
}

void HeadlessV2Cubit::switchUser(const std::string& user) const
{
    if (m_params.onSwitchUser)
        m_params.onSwitchUser(user);
}

void HeadlessV2Cubit::addUser() const
{
    if (m_params.onAddUser)
        m_params.onAddUser();
}

void HeadlessV2Cubit::editUsers() const
{
    if (m_params.onEditUsers)
        m_params.onEditUsers();
}

} // namespace headless_v2
