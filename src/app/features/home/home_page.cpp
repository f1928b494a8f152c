/*
 * Shows one body widget that follows the start state: the dashboard when signed in, otherwise a
 * sign-in screen, the welcome view or a progress indicator. A state reported by the bloc goes
 * through onState, which runs the inactivity timer, to render, which closes the open sheet,
 * retires the old body and builds the new one. The bodies answer by adding events to the same
 * bloc. Use cases are made on first need and kept by the page, and the bodies hold bare pointers
 * to them, so the bodies must end first.
 */
#include "app/features/home/home_page.h"

#include "app/features/home/custom_controls.h"
#include "app/features/home/welcome_page.h"
#include "authentication_ui/auth_screen.h"

#include <QVBoxLayout>

#include <utility>

namespace home {

namespace {

bool signedIn(const app::AppInitState& state)
{
    return std::holds_alternative<app::LoggedIn>(state);
}

} // namespace

HomePage::HomePage(HomeEnvironment environment, AppInitHolder& appInit, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment)), m_appInit(appInit)
{
    setObjectName(QStringLiteral("HomePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_env.readConfig)
        m_config = m_env.readConfig();
    if (!m_config)
        qWarning("[HomePage] the headless configuration could not be read");
    if (m_env.buildNumber)
        m_buildNumber = m_env.buildNumber();
    // Set from the state at hand before listening starts, so that onState acts on the timer only
    // at a later change.
    m_loggedIn = signedIn(m_appInit.state());
    render(m_appInit.state());
    bloc::listen(m_appInit, this, [this](const app::AppInitState& state) { onState(state); });
}

HomePage::~HomePage()
{
    if (m_sheet)
        delete m_sheet.data();
    // the pages below hold plain references to the use cases kept here: end them first,
    // with the retired ones whose deferred deletion has not come yet
    for (const QPointer<QWidget>& retired : m_retired)
        delete retired.data();
    delete m_body;
    m_body = nullptr;
}

void HomePage::retire(QWidget* body)
{
    // A new start state may come from inside the body's own call chain (a logout or a removal
    // that restarts at once, answered at once): the body is hidden and taken out now and
    // deleted from the event loop. Its gate closes now, before the next dashboard opens it.
    if (auto* dashboard = dynamic_cast<DashboardPage*>(body))
        dashboard->retire();
    body->hide();
    layout()->removeWidget(body);
    // Drops entries whose widget the event loop has already deleted, or the list would grow by one
    // with each new body.
    std::erase_if(m_retired, [](const QPointer<QWidget>& gone) { return gone.isNull(); });
    m_retired.emplace_back(body);
    body->deleteLater();
}

void HomePage::onState(const app::AppInitState& state)
{
    // the inactivity timer follows only the moves into and out of a signed-in state
    const bool now = signedIn(state);
    // A step from LoggedIn to LoginRequired stops the timer; one from LoginRequired to
    // ActivationRequired, both signed out, leaves it alone, as does a second LoggedIn.
    if (now != m_loggedIn) {
        if (now && m_env.startTimer)
            m_env.startTimer();
        else if (!now && m_env.stopTimerIfActive)
            m_env.stopTimerIfActive();
        m_loggedIn = now;
    }
    render(state);
}

void HomePage::render(const app::AppInitState& state)
{
    if (m_sheet)
        m_sheet->close();
    // The old body goes before the new one is built because a DashboardPage opens the transaction
    // gate in its constructor: from one dashboard to the next the gate must see false, then true.
    // m_body is emptied first, so the retired widget is no longer found through it.
    if (m_body)
        retire(std::exchange(m_body, nullptr));
    QWidget* body = nullptr;
    const QString loading = QString::fromStdString(m_env.textConfig.loadingName);
    if (const auto* in = std::get_if<app::LoggedIn>(&state)) {
        // Made once and reused by later bodies. A detached logout or removal may still be using
        // the object after its dashboard went, so it must not be replaced here.
        if (!m_logout && m_env.logout)
            m_logout = m_env.logout();
        if (!m_removeUser && m_env.removeUser)
            m_removeUser = m_env.removeUser();
        DashboardPage::Inputs inputs;
        inputs.fullName = QString::fromStdString(in->fullName);
        inputs.deviceName = QString::fromStdString(in->deviceName);
        inputs.userId = in->sub;
        inputs.tenantId = in->tenantId;
        inputs.logout = m_logout.get();
        inputs.removeUser = m_removeUser.get();
        inputs.config = [this] {
            // If reading fails now, the configuration read at the page's start serves, and a
            // default model if that failed too; the dashboard is shown even without a
            // configuration, so both can be missing.
            auto config = m_env.readConfig ? m_env.readConfig() : std::nullopt; // read anew for each flow
            return config ? *config : m_config.value_or(headless_v2::HeadlessV2ConfigModel{});
        };
        const std::string tenant = in->tenantId;
        inputs.service = [this, tenant] { return m_env.service(tenant); };
        inputs.textConfig = m_env.textConfig;
        inputs.requestBytes = m_env.requestBytes;
        inputs.helpUrl = m_env.helpUrl;
        inputs.menuTexts = m_env.menuTexts;
        inputs.version = m_env.version;
        inputs.buildText = m_env.buildText;
        inputs.openUrl = m_env.openUrl;
        inputs.content = m_env.dashboardContent;
        inputs.picture = m_env.picture;
        // Captures the bloc alone and not the page: the dashboard's detached tasks keep a copy of
        // this callback and may run it after the dashboard itself has gone.
        AppInitHolder* appInit = &m_appInit;
        inputs.restart = [appInit] { appInit->add(app::RestartAppSdk{}); };
        inputs.openForTransactions = m_env.openForTransactions;
        body = new DashboardPage(std::move(inputs), *m_env.clock, this);
    } else if (!m_config) {
        // Stands ahead of the signed-out states because the sign-in builder dereferences m_config.
        body = new CustomProgressBar(m_env.primary, loading, this); // nothing to sign in with
    } else if (const auto* login = std::get_if<app::LoginRequired>(&state)) {
        (void)login;
        body = signInBuilder(state)(this);
    } else if (const auto* activation = std::get_if<app::ActivationRequired>(&state)) {
        // Adding a further user goes straight to the sign-in; otherwise the welcome view receives
        // the builder and can call it later.
        if (activation->isNewUser)
            body = signInBuilder(state)(this);
        else
            body = new WelcomePage(WelcomeTexts{m_env.welcomeTitle, m_env.welcomeContent, m_env.welcomeButton, m_env.primary},
                                   signInBuilder(state), this);
    } else {
        // a restart behind a sign-in waits for that sign-in's undoing, which may take long: said
        const auto* starting = std::get_if<app::AppSdkInitializing>(&state);
        const QString waitsFor = starting && starting->behindSignIn
                                     ? QString::fromStdString(m_env.textConfig.signInUndoneText)
                                     : QString();
        body = new CustomProgressBar(m_env.primary, loading, this, waitsFor);
    }
    m_body = body;
    layout()->addWidget(body);
    if (isVisible())
        body->show(); // at once, not on the next turn of the event loop
}

// Gathers what the screen needs from the state now and returns a closure that owns copies of it,
// because the welcome view may run it long after `state` is gone. The closure still uses this
// page, so it must not outlive it.
std::function<QWidget*(QWidget*)> HomePage::signInBuilder(const app::AppInitState& state)
{
    const auto* login = std::get_if<app::LoginRequired>(&state);
    const bool forLogin = login != nullptr;
    const bool furtherUser = std::holds_alternative<app::ActivationRequired>(state)
                             && std::get<app::ActivationRequired>(state).isNewUser;
    app::UserDetailsPtr selected;
    std::vector<app::UserDetailsPtr> users;
    std::vector<std::string> emails;
    std::vector<authentication_domain::DeviceUser> onDevice;
    if (login && !login->users.empty()) {
        // Without a selected user the first listed one is offered. With an empty list `selected`
        // stays null, and the screen gets an empty user id and email and the tenant
        // m_env.idpTenantId.
        selected = login->selectedUser ? login->selectedUser : login->users.front();
        users = login->users;
        for (const auto& user : users) {
            emails.push_back(user->email);
            onDevice.push_back({user->userId, user->tenantId});
        }
    } else if (const auto* activation = std::get_if<app::ActivationRequired>(&state)) {
        for (const auto& user : activation->onDevice)
            onDevice.push_back({user.userId.value_or(std::string()), user.tenantId.value_or(std::string())});
    }
    return [this, forLogin, furtherUser, selected, users, emails, onDevice](QWidget* parent) -> QWidget* {
        if (!m_login && m_env.login)
            m_login = m_env.login();
        if (forLogin && !m_removeUser && m_env.removeUser)
            m_removeUser = m_env.removeUser();
        AppInitHolder* appInit = &m_appInit;
        const auto restart = [appInit] { appInit->add(app::RestartAppSdk{}); };
        authentication_ui::AuthScreen::Inputs in;
        in.config = *m_config;
        in.loginUseCase = m_login.get();
        in.removeUserUseCase = forLogin ? m_removeUser.get() : nullptr;
        in.scope = forLogin ? headless_v2::JsonFormScope::subsequentLogin : headless_v2::JsonFormScope::login;
        in.onLoggedIn = [appInit, forLogin](authentication_domain::User user) {
            if (forLogin)
                appInit->add(app::UserLoggedIn{std::move(user)});
            else
                appInit->add(app::NewUserLoggedIn{std::move(user)});
        };
        in.userId = selected ? selected->userId : std::string();
        // Has to be set before in.service below, which is made for this same tenant.
        in.tenantId = selected ? selected->tenantId : m_env.idpTenantId;
        in.email = selected ? selected->email : std::string();
        in.onDevice = onDevice;
        in.onUserRemoved = restart;
        in.onRemoveFailed = [okText = m_env.textConfig.okText](QWidget& screen, const std::string& message) {
            auto* alert = new AlertDialog(QString(), QString::fromStdString(message),
                                          {{QString::fromStdString(okText), nullptr}}, &screen);
            alert->present();
        };
        in.onRestart = restart;
        in.service = m_env.service ? m_env.service(in.tenantId) : nullptr;
        in.textConfig = m_env.textConfig;
        in.requestBytes = m_env.requestBytes;
        in.showMenu = [this] { showSignedOutMenu(); };
        in.users = emails;
        in.onSwitchUser = [appInit](std::string email) { appInit->add(app::SwitchUserForLogin{std::move(email)}); };
        if (forLogin) {
            in.onAddUser = [appInit] { appInit->add(app::ActivateNewUser{}); };
            in.onEditUsers = [this, users] {
                QDialog* sheet = makeSheet();
                EditUsersListBottomSheet::Inputs list;
                list.users = users;
                list.removeUser = m_env.removeListedUser;
                list.close = closer(sheet);
                list.texts = m_env.textConfig;
                showSheet(sheet, new EditUsersListBottomSheet(std::move(list), m_appInit, sheet));
            };
        }
        // Going back from adding a user restarts, so the start state decides what shows; on a
        // login or a first activation onBack stays unset.
        if (furtherUser)
            in.onBack = restart;
        auto* screen = new authentication_ui::AuthScreen(std::move(in), *m_env.clock);
        auto update = m_env.updateService ? m_env.updateService() : nullptr;
        return new app_update::AppUpdateWrapper(m_env.updateTexts, m_buildNumber, screen, std::move(update), *m_env.clock,
                                                m_env.exitApplication, parent);
    };
}

void HomePage::handleEscape()
{
    if (!m_body)
        return;
    // the screen shown in this window (the welcome view holds it once started; a sheet's
    // screen has a window of its own, which answers its Escape itself)
    for (auto* widget : m_body->findChildren<QWidget*>(QStringLiteral("HeadlessV2Screen"))) {
        auto* screen = dynamic_cast<headless_v2::HeadlessV2Screen*>(widget);
        if (screen && screen->isVisible() && screen->window() == window()) {
            // goBack may lead to a new state and retire the body, so the loop over its widgets
            // ends here.
            screen->goBack();
            return;
        }
    }
}

QDialog* HomePage::makeSheet()
{
    if (m_sheet)
        m_sheet->close();
    m_sheet = newSheet(this);
    return m_sheet;
}

std::function<void()> HomePage::closer(QDialog* sheet)
{
    // The sheet is deleted when closed, so a later call finds the guard empty and does nothing.
    QPointer<QDialog> guard(sheet);
    return [guard] {
        if (guard)
            guard->close();
    };
}

void HomePage::showSheet(QDialog* sheet, QWidget* content)
{
    sheet->layout()->addWidget(content);
    sheet->resize(size());
    // A window is placed in screen coordinates: with the page's corner at (100, 50) on the screen
    // and a size of 400 by 700, the sheet is laid over just that area.
    sheet->move(mapToGlobal(QPoint(0, 0)));
    sheet->show();
}

void HomePage::showSignedOutMenu()
{
    menu::MenuBottomSheet::Inputs in;
    in.isLoggedIn = false;
    in.helpUrl = m_env.helpUrl;
    in.texts = m_env.menuTexts;
    // Created before openUrl and close are filled in, since both act on this sheet. The signed-in
    // actions such as logout are left unset.
    QDialog* sheet = makeSheet();
    in.openUrl = closingSheetFirst(sheet, m_env.openUrl);
    in.close = closer(sheet); // the sheet closes itself through the page's pop
    auto* content = new menu::MenuBottomSheet(std::move(in), sheet);
    content->setVersion(m_env.version, m_env.buildText);
    showSheet(sheet, content);
}

} // namespace home
