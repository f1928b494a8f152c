#include "app/init/app_init_bloc.h"

#include "common/overloaded.h"

#include "common/errors.h"

#include <QLoggingCategory>
#include <QPointer>

namespace app {

namespace {

Q_LOGGING_CATEGORY(lcInit, "corvane.app.init", QtInfoMsg)

const char* const kSwitchUserOutsideLogin = "[SwitchUserForLogin] can be called only if state is [LoginRequired]";

} // namespace

AppInitBloc::AppInitBloc(AppInitServices services, QObject* parent)
    : Bloc(AppSdkNotInitialized{}, parent)
    , m_services(std::move(services))
    , m_promptContext(new QObject(this))
{
    m_services.api.addListener(m_services.authListener);
    m_services.authListener.loginRequestStream().subscribe(
        m_promptContext, [this](const std::vector<sdk_handler::UserIdModel>& users) { onLoginPrompt(users); });
    m_services.authListener.loginResultStream().subscribe(this, [this](const sdk_handler::Signal&) {
        if (m_services.deviceInfoWithRandomNumbers)
            spawn(renameDeviceAfterLoginResult());
    });
}

AppInitBloc::~AppInitBloc()
{
    if (!isClosed())
        AppInitBloc::close();
}

void AppInitBloc::close()
{
    delete std::exchange(m_promptContext, nullptr);
    m_services.api.removeListener(m_services.authListener);
    Bloc::close();
}

void AppInitBloc::onEvent(AppInitEvent event)
{
    std::visit(common::Overloaded{
                   [this](const InitAppSdk&) { spawn(start(false)); },
                   [this](const RestartAppSdk&) { spawn(start(true)); },
                   // Both name the device once and sign the user in; a new user is not named
                   // a second time on the way.
                   [this](const NewUserLoggedIn& e) { spawn(userLoggedIn(e.user)); },
                   [this](const UserLoggedIn& e) { spawn(userLoggedIn(e.user)); },
                   [this](const ActivateNewUser&) { activateNewUser(); },
                   [this](const SwitchUserForLogin& e) { switchUser(e.email); },
               },
               std::move(event));
}

bloc::Handler<void> AppInitBloc::start(bool restart)
{
    const quint64 generation = ++m_startGeneration;
    // The SDK's session is held by a start of this holder's own (each takes its turn there), or
    // else by a sign-in, which this start waits for: one the user left, or that failed after the
    // SDK took its code, is being undone. A start of its own that still waits behind such a
    // sign-in has this one wait behind it too.
    AppSdkInitializing starting;
    const auto* earlier = std::get_if<AppSdkInitializing>(&state());
    starting.behindSignIn = m_services.repository.sessionTurns().isLocked()
                            && (m_startsAtTheSdk == 0 || (earlier != nullptr && earlier->behindSignIn));
    emit_(starting);
    // Told in the starter's dialogue with the SDK, which goes on if this holder goes: it reaches
    // the holder through a QPointer.
    const auto pastSignIn = [self = QPointer<AppInitBloc>(this)] {
        if (self)
            self->gotPastSignIn();
    };
    std::optional<sdk_handler::SdkInitResponseModel> result;
    ++m_startsAtTheSdk;
    try {
        // (no co_await inside ?: here: GCC 12 miscompiles it)
        if (restart)
            result = co_await m_services.starter.restartSdk(pastSignIn);
        else
            result = co_await m_services.starter.initSdk(pastSignIn);
    } catch (const std::exception&) {
        --m_startsAtTheSdk;
        // the start data could not be prepared: say so instead of initialising for ever
        if (generation == m_startGeneration)
            emit_(AppSdkInitFailed{bloc::errorText(std::current_exception()), restart});
        co_return;
    }
    --m_startsAtTheSdk;
    // a later start or restart has begun: its result is the one that counts
    if (generation != m_startGeneration)
        co_return;
    if (!result) {
        // The SDK failed the start or left it unanswered: a failure with its way back, not the
        // state of a start never asked for, which changes no page (the splash page, or the
        // overlay of a sign-out, would stay for good).
        AppSdkInitFailed failed;
        failed.message = restart ? "The SDK restart gave no result" : "The SDK start gave no result";
        failed.restart = restart;
        emit_(std::move(failed));
        co_return;
    }
    try {
        co_await handleStartResult(std::move(*result));
    } catch (const std::exception&) {
        if (generation == m_startGeneration)
            emit_(AppSdkInitFailed{bloc::errorText(std::current_exception()), restart});
    }
}

void AppInitBloc::gotPastSignIn()
{
    // A start has its turn at the session: the sign-in it waited behind has been undone. The
    // start under way (this one, or a later one, which queued behind it) waits for no sign-in
    // from now on, and a start asked later does not copy the wait.
    const auto* starting = std::get_if<AppSdkInitializing>(&state());
    if (starting != nullptr && starting->behindSignIn)
        emit_(AppSdkInitializing{false});
}

bloc::Handler<void> AppInitBloc::handleStartResult(sdk_handler::SdkInitResponseModel result)
{
    const quint64 generation = m_startGeneration;
    // a login without users cannot be offered: the way on is an activation
    if (result.authState == sdk_handler::AuthState::activationRequired || result.users.empty()) {
        emit_(ActivationRequired{false, std::move(result.users)});
        co_return;
    }
    for (const auto& user : result.users) {
        if (!user.userId || !user.tenantId)
            throw common::StateError("The SDK listed a user without ids: " + user.toString());
    }
    auto users = co_await orderUsers(std::move(result.users));
    const auto emails = co_await readMap(kEmailKey);
    if (generation != m_startGeneration)
        co_return;
    emit_(LoginRequired::create(users, emails));
}

bloc::Handler<std::vector<sdk_handler::UserIdModel>> AppInitBloc::orderUsers(std::vector<sdk_handler::UserIdModel> users)
{
    std::optional<std::string> latest;
    try {
        latest = co_await m_services.repository.getDataEntry(kLatestUserKey);
    } catch (const std::exception&) {
        co_return users; // an unreadable entry keeps the SDK's order
    }
    co_return latestUserFirst(std::move(users), latest.value_or(std::string()), m_services.tenantId);
}

bloc::Handler<nlohmann::ordered_json> AppInitBloc::readMap(std::string key)
{
    try {
        const auto text = co_await m_services.repository.getDataEntry(key);
        auto value = nlohmann::ordered_json::parse(text.value_or("{}"));
        if (value.is_object())
            co_return value;
    } catch (const std::exception&) {
    }
    co_return nlohmann::ordered_json::object();
}

bloc::Handler<void> AppInitBloc::updateMap(std::string key, std::string userId, std::string value)
{
    // Read, change and write back take one turn, so concurrent updates of the entry (two
    // sign-ins, a sign-in and a device naming) cannot overwrite each other.
    bloc::AsyncMutex& entryLock = key == kEmailKey ? m_emailLock : m_deviceNameLock;
    auto turn = co_await entryLock.lock();
    auto map = co_await readMap(key);
    map[userId] = value;
    (void)co_await m_services.repository.setDataEntry(key, map.dump());
}

void AppInitBloc::activateNewUser()
{
    ActivationRequired further{true, {}};
    if (const auto* login = std::get_if<LoginRequired>(&state())) {
        for (const auto& user : login->users)
            further.onDevice.push_back(sdk_handler::UserIdModel{user->userId, user->tenantId});
    } else if (const auto* activation = std::get_if<ActivationRequired>(&state())) {
        further.onDevice = activation->onDevice;
    }
    emit_(std::move(further));
}

void AppInitBloc::switchUser(const std::string& email)
{
    const auto* login = std::get_if<LoginRequired>(&state());
    if (!login) {
        emit handlerFailed(QString::fromStdString(common::Exception(kSwitchUserOutsideLogin).toString()));
        return;
    }
    LoginRequired next = *login;
    const auto found = std::find_if(next.users.begin(), next.users.end(),
                                    [&](const UserDetailsPtr& user) { return user->email == email; });
    next.selectedUser = found != next.users.end() ? *found : next.users.front();
    emit_(std::move(next));
}

bloc::Handler<void> AppInitBloc::userLoggedIn(authentication_domain::User user)
{
    // The SDK has signed the user in by now; what follows keeps and reads the records beside
    // the sign-in (the device name, the e-mail address) in the SDK's data entries. A record
    // the SDK fails to keep or give (the repository raises a failed or unanswered request) is
    // lost, never the sign-in: the sign-in screen hands over to the signed-in state and would
    // otherwise stay loading for good. A start or restart asked meanwhile (the user list's
    // removal restarts once the SDK has answered it) ends the session and lists the device's
    // users anew: its state stands, not this one.
    const quint64 generation = m_startGeneration;
    const std::string sub = user.userId;
    try {
        co_await nameDeviceFor(sub);
    } catch (const std::exception&) {
        qCWarning(lcInit) << "The device name could not be kept for the signed-in user";
    }
    try {
        co_await updateMap(kEmailKey, sub, user.email);
    } catch (const std::exception&) {
        qCWarning(lcInit) << "The e-mail address could not be kept for the signed-in user";
    }
    const auto names = co_await readMap(kDeviceNameKey); // empty when unreadable or ill-formed
    std::string deviceName;
    if (const auto found = names.find(sub); found != names.end() && found->is_string())
        deviceName = found->get<std::string>();
    if (generation != m_startGeneration)
        co_return;
    LoggedIn signedIn{sub, m_services.tenantId, user.email, user.givenName + " " + user.familyName, deviceName};
    emit_(std::move(signedIn));
}

bloc::Handler<void> AppInitBloc::nameDeviceFor(std::string userId)
{
    auto* service = m_services.deviceNameService;
    if (!service)
        co_return;
    const std::string name = co_await service->getDeviceName();
    (void)co_await service->setDeviceName(name);
    co_await updateMap(kDeviceNameKey, userId, name);
}

bloc::Handler<void> AppInitBloc::renameDeviceAfterLoginResult()
{
    (void)co_await m_services.repository.getDeviceNameFromServer(m_services.deviceInfoWithRandomNumbers());
}

void AppInitBloc::onLoginPrompt(const std::vector<sdk_handler::UserIdModel>& users)
{
    if (!m_services.pinMode || m_services.navigator.isUserLoggedIn())
        return;
    // the login page needs at least one user; an empty prompt leaves the page as it is
    if (users.empty())
        return;
    std::vector<UserDetailsPtr> listed;
    for (const auto& user : users)
        listed.push_back(std::make_shared<const UserDetails>(
            UserDetails{user.userId.value_or(std::string()), user.tenantId.value_or(std::string()), std::string()}));
    m_services.navigator.showLogin(std::move(listed));
}

} // namespace app
