#include "app/main/first_screen.h"

#include <gtest/gtest.h>

using namespace app;

TEST(FirstScreenTest, EachStartStateLeadsToItsPage)
{
    const auto user = std::make_shared<const UserDetails>(UserDetails{"u1", "demobank", ""});
    struct Case
    {
        const char* name;
        AppInitState state;
        bool serverDriven;
        bool loginUnderWay;
        FirstScreen expected;
    };
    const Case cases[] = {
        {"still starting", AppSdkInitializing{}, false, false, FirstScreen::unchanged},
        {"no start result", AppSdkNotInitialized{}, false, false, FirstScreen::unchanged},
        {"signed in: the home page follows it itself", LoggedIn{}, true, false, FirstScreen::unchanged},
        {"a start that could not be tried", AppSdkInitFailed{"no archive"}, false, false, FirstScreen::startFailed},
        {"PIN mode, users", LoginRequired{{user}, user}, false, false, FirstScreen::login},
        {"fresh start", ActivationRequired{}, false, false, FirstScreen::welcome},
        {"the last user went while the login page was shown", ActivationRequired{}, false, true,
         FirstScreen::activation},
        {"server-driven, users", LoginRequired{{user}, user}, true, false, FirstScreen::home},
        {"server-driven, no user", ActivationRequired{}, true, true, FirstScreen::home},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseFirstScreen(c.state, c.serverDriven, c.loginUnderWay), c.expected) << c.name;
}
