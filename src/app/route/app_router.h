#pragma once

#include "app/route/navigator.h"

#include <QHash>
#include <QString>

#include <any>
#include <array>
#include <functional>
#include <string_view>

namespace app {

// One route of the application's table: its name (compared by the page-stack tests),
// its path and how its page comes in.
struct RouteInfo
{
    std::string_view name;
    std::string_view path;
    Transition transition;
};

namespace routes {

inline constexpr std::string_view kSplash = "SplashRoute";
inline constexpr std::string_view kHome = "HomeRoute";
inline constexpr std::string_view kWelcome = "WelcomeRoute";
inline constexpr std::string_view kActivation = "ActivationRoute";
inline constexpr std::string_view kSetNewPin = "SetNewPinRoute";
inline constexpr std::string_view kDashboard = "DashboardRoute";
inline constexpr std::string_view kLogin = "LoginRoute";
inline constexpr std::string_view kChangePin = "ChangePinRoute";
inline constexpr std::string_view kSettings = "SettingsRoute";
inline constexpr std::string_view kMenu = "MenuRoute";
inline constexpr std::string_view kFactoryReset = "FactoryResetRoute";
inline constexpr std::string_view kSendTransactionStatus = "SendTransactionStatusRoute";
inline constexpr std::string_view kEditUser = "EditUserRoute";
inline constexpr std::string_view kTarsel = "TarselRoute";
inline constexpr std::string_view kWebviewFlow = "WebviewFlowRoute";

// The fifteen routes in table order; "/" makes the splash page the first page of a run.
inline constexpr std::array<RouteInfo, 15> kTable{{
    {kSplash, "/", Transition::platform},
    {kHome, "/home-page", Transition::platform},
    {kWelcome, "/welcome-page", Transition::platform},
    {kActivation, "/activation-page", Transition::platform},
    {kSetNewPin, "/set-new-pin-page", Transition::platform},
    {kDashboard, "/dashboard-page", Transition::platform},
    {kLogin, "/login-page", Transition::none},
    {kChangePin, "/change-pin-page", Transition::slideLeft},
    {kSettings, "/settings-page", Transition::slideUp},
    {kMenu, "/menu-page", Transition::slideUp},
    {kFactoryReset, "/factory-reset-page", Transition::slideUp},
    {kSendTransactionStatus, "/send-transaction-status-page", Transition::slideUp},
    {kEditUser, "/edit-user-page", Transition::platform},
    {kTarsel, "/tarsel-page", Transition::platform},
    {kWebviewFlow, "/webview-flow-page", Transition::platform},
}};

// The table entry of `name`; nullptr for a name that is not a route.
[[nodiscard]] const RouteInfo* find(std::string_view name);
[[nodiscard]] inline QString name(std::string_view route)
{
    return QString::fromLatin1(route.data(), static_cast<qsizetype>(route.size()));
}

} // namespace routes

// The application's router: the route table over the one Navigator. A page's feature
// registers its builder under its route name; a route is then opened by name with its
// arguments record (an empty std::any when the record is omitted, so the builder uses
// its defaults). Created once at start-up and kept for the whole run.
class AppRouter
{
public:
    using PageBuilder = std::function<QWidget*(const std::any& args)>;

    explicit AppRouter(Navigator& navigator) : m_navigator(navigator) {}

    Navigator& navigator() const { return m_navigator; }

    // Registers the page of `route` (one of routes::k...). Throws common::ArgumentError
    // for a name outside the table.
    void registerPage(std::string_view route, PageBuilder builder);

    // A page built from a typed arguments record `Args`: an omitted record gives Args{}.
    template <typename Args>
    void registerPage(std::string_view route, std::function<QWidget*(const Args&)> builder)
    {
        registerPage(route, [builder = std::move(builder)](const std::any& args) {
            if (!args.has_value())
                return builder(Args{});
            return builder(std::any_cast<const Args&>(args));
        });
    }

    [[nodiscard]] bool hasPage(std::string_view route) const;

    // The route object for `route` with `args`. Throws common::StateError when no page
    // is registered for it; the page is built only when the route is opened.
    [[nodiscard]] Route route(std::string_view route, std::any args = {}) const;

    void push(std::string_view name, std::any args = {}) { m_navigator.push(route(name, std::move(args))); }
    void replace(std::string_view name, std::any args = {}) { m_navigator.replace(route(name, std::move(args))); }
    void replaceAll(std::string_view name, std::any args = {});
    void pushAndRemoveAll(std::string_view name, std::any args = {})
    {
        m_navigator.pushAndRemoveAll(route(name, std::move(args)));
    }
    bool pop() { return m_navigator.pop(); }
    void popUntil(std::initializer_list<std::string_view> names);

    [[nodiscard]] QString currentRouteName() const { return m_navigator.currentRouteName(); }
    [[nodiscard]] bool isOnStack(std::string_view name) const { return m_navigator.contains(routes::name(name)); }

private:
    Navigator& m_navigator;
    QHash<QString, PageBuilder> m_builders;
};

} // namespace app
