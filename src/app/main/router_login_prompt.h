#pragma once

#include "app/init/app_init_bloc.h"
#include "app/route/app_router.h"
#include "app/route/route_args.h"

namespace app {

// The page-stack side of the SDK's login prompts, over the router: a login dialogue is
// under way while the login page or the set-new-PIN page is on the stack; a prompt
// outside one replaces the whole stack with the login page.
class RouterLoginPrompt final : public LoginPromptNavigator
{
public:
    explicit RouterLoginPrompt(AppRouter& router) : m_router(router) {}

    [[nodiscard]] bool isUserLoggedIn() const override
    {
        return m_router.isOnStack(routes::kLogin) || m_router.isOnStack(routes::kSetNewPin);
    }
    void showLogin(std::vector<UserDetailsPtr> users) override
    {
        if (m_router.hasPage(routes::kLogin))
            m_router.replaceAll(routes::kLogin, LoginRouteArgs{std::move(users)});
    }

private:
    AppRouter& m_router;
};

} // namespace app
