#pragma once

#include "app/init/app_init_events.h"
#include "app/init/app_init_states.h"
#include "app/init/sdk_init_service.h"
#include "bloc/async_mutex.h"
#include "bloc/bloc.h"
#include "device_name/device_name_service.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/listeners/auth_event_listener.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// What AppInitBloc needs of the page stack (the router implements it).
class LoginPromptNavigator
{
public:
    virtual ~LoginPromptNavigator() = default;
    // The login page or the set-new-PIN page is on the stack.
    [[nodiscard]] virtual bool isUserLoggedIn() const = 0;
    // Replaces the whole stack with the login page listing these users.
    virtual void showLogin(std::vector<UserDetailsPtr> users) = 0;
};

// The services AppInitBloc works with, built once at start-up.
struct AppInitServices
{
    SdkStarter& starter;
    sdk_handler::SdkHandlerRepo& repository;
    sdk_handler::CorvaneApi& api;
    sdk_handler::AuthEventListener& authListener; // the run's one instance
    LoginPromptNavigator& navigator;
    device_name::DeviceNameService* deviceNameService = nullptr; // null when not registered
    std::string tenantId;                                        // the first tenant of the first server
    bool pinMode = false;                                        // LoginWithPin is registered
    // Set when the feature configuration's "setDeviceName" is true: the proposed device
    // name (host name and a random suffix) sent after each login result.
    std::function<std::string()> deviceInfoWithRandomNumbers;
};

// The application's start state: runs the SDK start and restart, turns the answer into
// activation required, login required (latest user first, with e-mail addresses) or
// signed in, keeps the per-user e-mail addresses and device names in two SDK data entries,
// follows the SDK's login prompts and names the device after login results.
class AppInitBloc final : public bloc::Bloc<AppInitEvent, AppInitState>
{
    Q_OBJECT

public:
    static constexpr const char* kLatestUserKey = "latestUser";
    static constexpr const char* kEmailKey = "email";
    static constexpr const char* kDeviceNameKey = "deviceName";

    // Attaches the authentication listener to the SDK handle and subscribes to its login
    // prompts and login results. The services must outlive the holder.
    explicit AppInitBloc(AppInitServices services, QObject* parent = nullptr);
    ~AppInitBloc() override;

    // Ends the login-prompt subscription, detaches the listener, then closes.
    void close() override;

protected:
    void onEvent(AppInitEvent event) override;

private:
    bloc::Handler<void> start(bool restart);
    // A start has its turn at the SDK's session: no start of this holder's waits behind a sign-in.
    void gotPastSignIn();
    bloc::Handler<void> handleStartResult(sdk_handler::SdkInitResponseModel result);
    bloc::Handler<void> userLoggedIn(authentication_domain::User user);
    bloc::Handler<void> nameDeviceFor(std::string userId);
    bloc::Handler<void> renameDeviceAfterLoginResult();
    // A further user's activation, knowing who is on the device already.
    void activateNewUser();
    void switchUser(const std::string& email);
    void onLoginPrompt(const std::vector<sdk_handler::UserIdModel>& users);

    bloc::Handler<std::vector<sdk_handler::UserIdModel>> orderUsers(std::vector<sdk_handler::UserIdModel> users);
    // The entry as a JSON object; an absent, unreadable or ill-formed entry is empty.
    bloc::Handler<nlohmann::ordered_json> readMap(std::string key);
    // Sets one key of a map entry; concurrent updates of one entry take turns.
    bloc::Handler<void> updateMap(std::string key, std::string userId, std::string value);

    AppInitServices m_services;
    QObject* m_promptContext; // owns the login-prompt subscription
    quint64 m_startGeneration = 0;
    int m_startsAtTheSdk = 0; // starts and restarts that have not had the SDK's answer yet
    bloc::AsyncMutex m_emailLock;
    bloc::AsyncMutex m_deviceNameLock;
};

} // namespace app
