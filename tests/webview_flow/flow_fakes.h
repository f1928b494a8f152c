#pragma once

// Fakes of what the flow's state holders talk to: the SDK's authentication repository (behind
// the real use cases), the OS-authentication and preference service, and the web view.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "authentication/auth_repository.h"
#include "bloc/clock.h"
#include "webview_flow/sign_in_auth_service.h"
#include "webview_flow/web_controller.h"

namespace webview_flow::test {

using namespace authentication;

class FakeAuthRepository final : public AuthRepository
{
public:
    Result<bool, ActivationFailure> activateAnswer = true;
    Result<LoginResultEntity, LoginFailure> loginAnswer = LoginResultEntity{};
    bool throwOnLogin = false;
    std::vector<std::pair<std::string, UserIdentifier>> activations; // token, user
    struct LoginCall
    {
        std::string code;
        std::string token;
        UserIdentifier user;
    };
    std::vector<LoginCall> logins;

    QCoro::Task<Result<LoginResultEntity, LoginFailure>> loginWithToken(std::string code, std::string token,
                                                                         UserIdentifier user) override
    {
        logins.push_back({code, token, user});
        if (throwOnLogin)
            throw std::runtime_error("update necessary");
        co_return Result<LoginResultEntity, LoginFailure>(loginAnswer);
    }
    // When set, the SDK answers an activation only after this wait on the clock.
    bloc::Clock* activationClock = nullptr;
    std::chrono::milliseconds activationTime{0};

    QCoro::Task<Result<bool, ActivationFailure>> activateWithToken(std::string accessToken, UserIdentifier user) override
    {
        activations.emplace_back(accessToken, user);
        if (activationClock)
            co_await bloc::delay(*activationClock, activationTime);
        co_return Result<bool, ActivationFailure>(activateAnswer);
    }

    QCoro::Task<Result<LoginResultEntity, LoginFailure>> loginWithPin(std::vector<std::string>, UserIdentifier) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<Result<ActivationResultEntity, ActivationFailure>> activateWithPinFlow(std::string, bool, std::string,
                                                                                      UserIdentifier) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<Result<AddUserResultEntity, AddUserFailure>> activateMultiUserWithPinFlow(std::string, bool, std::string,
                                                                                         UserIdentifier) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<Result<ChangePinResultEntity, ChangePinFailure>> changePin(std::vector<std::string>,
                                                                           std::vector<std::string>) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<Result<LogoutResultEntity, LogoutFailure>> logout(AppVersionConfig) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<Result<RemoveUserResultEntity, RemoveUserFailure>> removeUser(UserIdentifier) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<bool> sendLoginTransaction(std::string) override { throw std::logic_error("unused"); }
};

class FakeAuthService final : public SignInAuthService
{
public:
    bool supported = false;
    bool authenticates = false;
    // each raises instead of answering, as the SDK's storage or the platform may
    bool throwOnSave = false;
    bool throwOnSupported = false;
    bool throwOnRequestToken = false;
    int authenticateCalls = 0;
    std::optional<std::string> requestToken;
    std::map<std::string, app_auth::UserPreferences> stored;

    QCoro::Task<bool> authenticateUser() override
    {
        ++authenticateCalls;
        co_return bool(authenticates);
    }
    QCoro::Task<bool> isAuthSupported() override
    {
        if (throwOnSupported)
            throw std::runtime_error("the platform did not answer");
        co_return bool(supported);
    }
    QCoro::Task<void> saveUserPreference(app_auth::UserPreferences preferences, std::string userId) override
    {
        if (throwOnSave)
            throw std::runtime_error("the SDK did not store the entry");
        stored[userId] = preferences;
        co_return;
    }
    QCoro::Task<std::optional<app_auth::UserPreferences>> getUserPreference(std::string userId) override
    {
        const auto found = stored.find(userId);
        co_return found == stored.end() ? std::nullopt : std::optional<app_auth::UserPreferences>(found->second);
    }
    // When set, the SDK answers a request token only after this wait on the clock.
    bloc::Clock* requestTokenClock = nullptr;
    std::chrono::milliseconds requestTokenTime{0};
    int requestTokenCalls = 0;

    QCoro::Task<std::optional<std::string>> getRequestToken() override
    {
        ++requestTokenCalls;
        if (requestTokenClock)
            co_await bloc::delay(*requestTokenClock, requestTokenTime);
        if (throwOnRequestToken)
            throw std::runtime_error("the SDK gave no request token");
        co_return std::optional<std::string>(requestToken);
    }
};

// A web view whose current page is set by the test; script calls go through the same
// origin check as the real page's.
class FakeController final : public WebController
{
public:
    explicit FakeController(std::vector<std::string> trusted = {"https://id.example.com/", "https://bank.example.com/"})
        : handlers(web_address::OriginPolicy(trusted))
        , policy(trusted)
    {
    }

    void addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler) override
    {
        handlers.add(name, std::move(handler));
    }
    // Records the scripts that ran: those given while a trusted page is on screen. With
    // `answerLater`, a script gets to the page only when the test calls `deliverScripts`.
    void evaluateJavascript(const std::string& source, std::function<void(bool)> done) override
    {
        if (answerLater) {
            onTheirWay.emplace_back(source, std::move(done));
            return;
        }
        const bool ran = policy.allows(pageOnScreen);
        if (ran)
            scripts.push_back(source);
        done(ran);
    }
    void loadUrl(const std::string& url) override { loaded.push_back(url); }
    // The scripts on their way reach the page now on screen, in the order given.
    void deliverScripts()
    {
        answerLater = false;
        auto scriptsOnTheirWay = std::move(onTheirWay);
        for (auto& [source, done] : scriptsOnTheirWay)
            evaluateJavascript(source, std::move(done));
    }

    std::optional<nlohmann::json> call(const std::string& name, const nlohmann::json& arguments,
                                       const std::string& page = "https://id.example.com/login")
    {
        return handlers.call(page, name, arguments);
    }

    ScriptHandlers handlers;
    web_address::OriginPolicy policy;
    std::string pageOnScreen = "https://id.example.com/login";
    std::vector<std::string> scripts;
    std::vector<std::string> loaded;
    bool answerLater = false;
    std::vector<std::pair<std::string, std::function<void(bool)>>> onTheirWay;
};

} // namespace webview_flow::test
