#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "authentication/use_cases.h"
#include "bloc/bloc.h"
#include "bloc/clock.h"
#include "webview_flow/otp_code_source.h"
#include "webview_flow/sign_in_auth_service.h"
#include "webview_flow/web_controller.h"

namespace webview_flow {

// The user is signing in on the identity server's page.
struct LoggedOut
{
    bool operator==(const LoggedOut&) const = default;
};
// A known user for whom no preferences are stored yet, on a platform with biometrics (still
// signing in on the page): the user is asked about biometric sign-in.
struct SpDataMigration
{
    authentication::UserIdentifier user;
    bool operator==(const SpDataMigration&) const = default;
};
// Signed in: the web dashboard can be opened. The one-time password is a secret.
struct LoggedIn
{
    std::string userId;
    std::string oneTimePassword;
    bool operator==(const LoggedIn&) const = default;
};
// Signed in after a first activation on a device with biometrics: ask about biometric sign-in.
struct RegisterBiometric
{
    authentication::UserIdentifier user;
    std::string oneTimePassword;
    bool operator==(const RegisterBiometric&) const = default;
};
struct LoginFailed
{
    bool operator==(const LoginFailed&) const = default;
};

using AuthenticationState = std::variant<LoggedOut, SpDataMigration, LoggedIn, RegisterBiometric, LoginFailed>;

[[nodiscard]] inline bool isLoggedOut(const AuthenticationState& state)
{
    return std::holds_alternative<LoggedOut>(state) || std::holds_alternative<SpDataMigration>(state);
}

struct StartAuthentication
{
    std::shared_ptr<WebController> controller;
};
struct ProcessUrlRedirection
{
    std::string url;
};
struct SaveBiometricResponse
{
    authentication::UserIdentifier user;
    bool answer = false;
    std::string oneTimePassword;
};
struct SpDataMigrationEvent
{
    authentication::UserIdentifier user;
    bool answer = false;
};

using AuthenticationEvent = std::variant<StartAuthentication, ProcessUrlRedirection, SaveBiometricResponse, SpDataMigrationEvent>;

using ActivateWithTokenUseCase =
    authentication::Usecase<authentication::ActivateWithTokenResult, authentication::ActivateWithTokenParams>;
using LoginWithTokenUseCase = authentication::Usecase<authentication::LoginResult, authentication::LoginWithTokenParams>;

struct AuthenticationBlocServices
{
    std::shared_ptr<const ActivateWithTokenUseCase> activateWithToken;
    std::shared_ptr<const LoginWithTokenUseCase> loginWithToken;
    std::function<void()> logout;
    std::shared_ptr<SignInAuthService> authService;
    std::shared_ptr<OtpCodeSource> otpSource;
    bloc::Clock* clock = nullptr;
    // The identity server's redirect address (a deployment setting), path "/OpenIdRedirectUri".
    std::string redirectUri;
};

// The state holder of the token sign-in in the embedded web view: hands one-time codes to the
// page when it asks for them, signs a known user in with the OS prompt where enabled, and turns
// the identity server's redirect into an activation and a login through the SDK.
// Close it when its page goes: that ends the code listening and its renewal timer.
class AuthenticationBloc final : public bloc::Bloc<AuthenticationEvent, AuthenticationState>
{
    Q_OBJECT

public:
    static constexpr int kOtpRenewalMs = 300 * 1000;

    AuthenticationBloc(AuthenticationBlocServices services,
                       std::optional<authentication::UserIdentifier> userIdentifier = std::nullopt,
                       QObject* parent = nullptr);
    ~AuthenticationBloc() override;

    void close() override;

    // Ends the session on this device, as the web dashboard's own log out button does (its
    // script handler "logout"); nothing once the holder is closed.
    void logout();

    [[nodiscard]] bool isListeningForCode() const { return m_listening; }
    [[nodiscard]] bool hasPendingCode() const { return m_pendingCode.has_value(); }
    [[nodiscard]] bool isRenewalRunning() const { return m_renewalTimer && m_renewalTimer->isActive(); }

protected:
    void onEvent(AuthenticationEvent event) override;

private:
    void setupListeners();
    void listenForOtp();
    void onCodeReceived(const std::string& code);
    void submitOtp();
    void stopOtpListeners();
    nlohmann::json onListenForCode(const nlohmann::json& arguments);

    bloc::Handler<void> onStartAuthentication(StartAuthentication event);
    bloc::Handler<void> onProcessUrlRedirection(ProcessUrlRedirection event);
    bloc::Handler<void> onSaveBiometricResponse(SaveBiometricResponse event);
    bloc::Handler<void> onSpDataMigrationEvent(SpDataMigrationEvent event);
    // The service's answers where it raises instead: nothing stored, no biometrics.
    QCoro::Task<void> savePreference(bool enabled, std::string userId);
    QCoro::Task<bool> supportsBiometrics();
    bloc::Handler<std::optional<authentication::LoginResultEntity>> doActivation(std::string accessToken, std::string code,
                                                                               authentication::UserIdentifier user);
    bloc::Handler<std::optional<authentication::LoginResultEntity>> doLogin(authentication::UserIdentifier user,
                                                                          std::string token, std::string code);

    AuthenticationBlocServices m_services;
    std::optional<authentication::UserIdentifier> m_userIdentifier;
    std::shared_ptr<WebController> m_controller;
    bool m_listening = false;
    std::optional<std::string> m_pendingCode;
    int m_codesReceived = 0; // numbers the codes, so that a code refused late never replaces a newer one
    std::unique_ptr<bloc::Timer> m_renewalTimer;
    // The source's callbacks check this token, so a code reported after closing reaches nobody.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace webview_flow
