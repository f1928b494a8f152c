#pragma once

#include "bloc/bloc.h"
#include "bloc/clock.h"
#include "headless_v2/src/domain/cubit/headless_v2_service.h"
#include "headless_v2/src/domain/cubit/headless_v2_state.h"
#include "headless_v2/src/domain/form_page.h"
#include "headless_v2/src/domain/model/headless_v2_config_model.h"
#include "web_address/cookie_jar.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace headless_v2 {

// The state holder of one headless flow: fetches and posts the identity server's pages
// through the SDK, keeps the form on screen, the Next rule, the inputs kept across
// forms and the one-time-code state, and runs the form's button actions. It knows no
// widget: the controls reach it through FieldControl, the popups through callbacks.
class HeadlessV2Cubit : public bloc::Cubit<HeadlessV2State>
{
public:
    using OnSuccess = std::function<void(JsonFormScope scope, std::optional<std::string> accessToken,
                                         std::optional<std::string> authCode)>;
    using OnPopupRequest = std::function<void(std::optional<std::string> title, std::optional<std::string> message,
                                              std::vector<PopupButton> actions)>;

    struct Params
    {
        HeadlessV2ConfigModel config;
        std::shared_ptr<HeadlessV2Service> service;
        JsonFormScope scope = JsonFormScope::login;
        std::function<void()> closeTop;
        OnSuccess onSuccess;
        OnPopupRequest onPopupRequest;
        TextConfigModel textConfig;
        std::vector<std::uint8_t> requestBytes;
        std::vector<std::string> users;
        std::function<void(std::string)> onSwitchUser;
        std::function<void()> onAddUser;
        std::function<void()> onEditUsers;
        std::function<void()> onLogout;
        std::function<void()> onSubsequentLogin;
        std::optional<std::string> userIdHeader;
        FieldControlFactory makeControl;
        bloc::Clock* clock = nullptr; // the cookies' expiry; none: the wall clock
    };

    explicit HeadlessV2Cubit(Params params, QObject* parent = nullptr);
    ~HeadlessV2Cubit() override;

    // Fetches and shows a page; without `url` the flow's authorize URL.
    bloc::Handler<void> getJsonData(std::optional<std::string> url = std::nullopt);
    // Posts the current form with these fields. Every sender passes here (the form's buttons,
    // its back arrow and Escape, Enter, the code that posts itself, the resends, a popup's OK):
    // while a request of the flow is on its way, or once the flow has ended, a press sends
    // nothing. Restarting and leaving the flow post nothing and are not held back (until the
    // flow is handed over, handOver).
    bloc::Handler<void> submit(std::vector<FormFieldModel> fields);
    bloc::Handler<void> validateAndSubmit(std::vector<FormFieldModel> fields,
                                        std::vector<std::shared_ptr<FieldControl>> controls);

    void updateFieldJson(const FormFieldModel& field);
    void updateFieldFillData(const std::string& key, bool filled);
    void showPopup(std::optional<std::string> message, std::optional<std::string> title, bool showSubmit = false);
    void replaceWithFlow(JsonFormScope scope);
    void exitFlow();
    // The user leaves the flow (the screen's way back to its host, the flow's logout, the switch
    // to the returning sign-in): the flow's work stops (see flowWait).
    void leave();
    // The flow's end has been taken over for good (the SDK signed the user in, and the host
    // finishes the sign-in): from now on nothing leaves or restarts the flow, whoever asks (a
    // way back, a popup's button, the switch to the returning sign-in, a logout).
    void handOver() { m_handedOver = true; }
    [[nodiscard]] bool handedOver() const { return m_handedOver; }
    void logout();
    void triggerRemoveAccount();
    void resendEmail();
    void resendOtp();
    void sessionExpired();
    void enableResendButton();
    void setOtpSessionRemTime(std::optional<std::int64_t> seconds);
    void setOtpResendRemTime(std::optional<std::int64_t> seconds);
    void resetPopup();
    // Runs a started request to its end on the holder's own task list.
    void start(bloc::Handler<void> task) { spawn(std::move(task)); }

    [[nodiscard]] JsonFormScope scope() const { return m_scope; }
    // The running flow's wait, one handle for the holder and its host: stopped when the flow
    // starts afresh, when the user leaves it (leave) and when the holder goes. A page or post of
    // the flow, and the host's work on the flow's end (the SDK's sign-in), take their answer
    // only while it is not.
    [[nodiscard]] std::stop_token flowWait() const { return m_flow.get_token(); }
    [[nodiscard]] bool onFirstForm() const { return m_onFirstForm; }
    [[nodiscard]] const std::optional<FormModel>& currentForm() const { return m_currentForm; }
    [[nodiscard]] const std::string& authorizeUrl() const { return m_authorizeUrl; }
    // The cookie header a post to `url` would carry.
    [[nodiscard]] std::string cookiesFor(const std::string& url) const;
    // The nonce of the running flow's authorize request.
    [[nodiscard]] const std::string& nonce() const { return m_nonce; }
    [[nodiscard]] const std::map<std::string, std::string>& savedInputs() const { return m_savedInputs; }
    [[nodiscard]] const Params& params() const { return m_params; }
    [[nodiscard]] const std::vector<std::string>& users() const { return m_params.users; }
    [[nodiscard]] const std::optional<std::string>& userIdHeader() const { return m_params.userIdHeader; }
    [[nodiscard]] const TextConfigModel& textConfig() const { return m_params.textConfig; }
    const std::function<void()>& closeTop() const { return m_params.closeTop; }
    void onSubsequentLogin();
    void switchUser(const std::string& user) const;
    void addUser() const;
    void editUsers() const;

private:
    [[nodiscard]] bool busy() const;
    // Stops the running flow's work and starts a new flow's wait, whose token it returns.
    std::stop_token restartFlow();
    void change(const std::function<void(HeadlessV2State&)>& edit);
    bool processResponse(int status, const std::string& body, const std::string& pageUrl);
    bloc::Handler<bool> postForm(std::string formJson);
    // The end a 302 names: its "location" is the redirect URI. Nothing for any other 302.
    [[nodiscard]] std::optional<FlowEnd> parseToken(const sdk_handler::HttpResponseModel& response) const;
    // Every end of a flow passes here, with the address that answered it. The flow follows
    // redirects to any origin, so only an answer of the identity server itself may end it:
    // anything else could sign the user in with a code of its choosing or report an account
    // removed that the server never removed. False when refused (the flow stops loading; the
    // caller shows the error popup).
    [[nodiscard]] bool endFlow(const std::string& answeredBy, const FlowEnd& end);
    void updateCookie(const sdk_handler::HttpResponseModel& response, const std::string& address);
    [[nodiscard]] web_address::CookieTime now() const;
    // The server could not be reached, did not answer in time, or the request failed without an
    // HTTP status.
    [[nodiscard]] static bool noAnswer(const sdk_handler::HttpResponseModel& response);
    void showNetworkPopup();
    // A page of the flow could not be had: without an answer (the SDK's refusal among them) the
    // network popup, else the error popup, and a page with these texts in its place that offers
    // Retry, which starts the flow afresh. `answeredWith`: the status the server answered.
    void pageNotHad(std::optional<int> answeredWith);
    void offerRetry(const std::string& title, const std::string& message);
    bool isSevereError(const FormPage& page);
    void showErrPopup(const FormErrorModel& error);
    void showSevereErrPopup();
    PopupButton okPopButton(std::function<void()> onPressed = {});
    void handleOtpStates(const FormModel& form, HeadlessV2State& state) const;
    void initFieldFillData(const std::vector<FormFieldModel>& fields);
    void checkAndEnableNextButton();
    [[nodiscard]] bool allFieldsFilled() const;
    bool persistPreviousForm(const FormModel& next) const;
    void persistData(const FormFieldModel& field);
    void fillPersistedData(FormModel& form) const;
    void requestPopup(std::optional<std::string> title, std::optional<std::string> message,
                      std::vector<PopupButton> actions);

    Params m_params;
    JsonFormScope m_scope;
    std::string m_nonce; // fresh for every flow
    std::stop_source m_flow; // the running flow (flowWait): an answer to an earlier one is dropped
    std::string m_authorizeUrl;
    // per origin: the identity server's session never goes to a page a redirect named
    web_address::CookieJar m_cookieJar;
    std::optional<FormModel> m_currentForm;
    std::optional<FormModel> m_previousForm;
    std::vector<std::pair<std::string, bool>> m_fieldFillData;
    bool m_onFirstForm = true;
    bool m_makingControls = false; // the controls of a new form are being made
    std::map<std::string, std::string> m_savedInputs;
    // the address of the page on screen, against which its form's action is resolved
    std::string m_pageUrl;
    bool m_handedOver = false; // see handOver
};

} // namespace headless_v2
