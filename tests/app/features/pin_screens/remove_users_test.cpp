/*
 * Runs the removal of stored users, one at a time through EditUserBloc and all of them through
 * FactoryResetBloc, and checks which items the settings page offers by where it was opened from.
 * Both blocs work on a LoginBloc whose user list they shorten. Their services write into one
 * shared log, so a test can check the order of the calls as well as their number, while popups and
 * the overlay go to the ShellRecorder.
 */
#include "app/features/edit_user/remove_users.h"
#include "app/features/settings/settings_page.h"
#include "app/generated/qt/qs.h"
#include "pin_fixture.h"
#include "pym_ui/scale.h"

#include <QCoreApplication>
#include <QLabel>

using namespace edit_user;

namespace {

app::UserDetailsPtr user(const char* id, const char* tenant)
{
    return std::make_shared<const app::UserDetails>(app::UserDetails{id, tenant, {}});
}

// The services hold pointers into this fixture, so a bloc built from them must not outlive it; the
// tests keep theirs as locals.
class RemoveUsersTest : public ::testing::Test
{
protected:
    std::unique_ptr<login::LoginBloc> makeLogin(std::vector<app::UserDetailsPtr> users)
    {
        login::LoginServices s;
        s.openWelcome = [this] { log.push_back("welcome"); };
        return std::make_unique<login::LoginBloc>(std::move(s), std::move(users));
    }
    RemoveServices services()
    {
        RemoveServices s;
        // The attempt is logged before the answer, so a refused removal shows in the log too. The
        // task never suspends, which lets the tests check the outcome right after add().
        s.removeUser = [this](authentication::UserIdentifier u) -> QCoro::Task<bool> {
            log.push_back("remove " + u.userId + "@" + u.tenantId);
            // Only the id is looked up, not the tenant: with "10001" in the set, that id is
            // refused for every tenant.
            co_return refused.count(u.userId) == 0;
        };
        s.cancelEvent = [this] { log.push_back("cancel"); };
        s.popups = &shell.popups;
        s.loading = &shell.loading;
        return s;
    }
    // Writes each user as id@tenant, because the id alone can't tell 10001 of bankA from 10001 of
    // bankB.
    std::vector<std::string> ids(const login::LoginBloc& bloc)
    {
        std::vector<std::string> out;
        for (const auto& u : bloc.state().usersList)
            out.push_back(u->userId + "@" + u->tenantId);
        return out;
    }

    pin_test::ShellRecorder shell;
    std::vector<std::string> log;
    std::set<std::string> refused;
};

TEST_F(RemoveUsersTest, ConfirmedRemovalKeepsTheSameIdOfAnotherTenant)
{
    auto loginBloc = makeLogin({user("10001", "bankA"), user("10001", "bankB")});
    EditUserBloc bloc(services(), *loginBloc);
    bloc.add(ShowRemoveUserPopupEvent{sdk_handler::UserIdModel{"10001", "bankB"}});
    const auto* popup = std::get_if<app::ShowDoubleButtonPopup>(&shell.popups.state().kind);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title, app::QS::current().deleteUser_titleRemoveAccount());
    EXPECT_FALSE(popup->negativeAction); // cancelling removes nothing
    // Asking alone must not touch the SDK: the removal starts with the positive button.
    EXPECT_TRUE(log.empty());
    popup->positiveAction();
    EXPECT_EQ(log, (std::vector<std::string>{"remove 10001@bankB"}));
    EXPECT_EQ(ids(*loginBloc), (std::vector<std::string>{"10001@bankA"}));
    // The selection has to be on a user who is still in the list.
    EXPECT_EQ(loginBloc->state().selectedUser->tenantId, "bankA");
    EXPECT_FALSE(shell.overlayUp());
}

TEST_F(RemoveUsersTest, RefusedRemovalKeepsTheUserAndReports)
{
    refused = {"10001"};
    auto loginBloc = makeLogin({user("10001", "bankA"), user("20002", "bankA")});
    EditUserBloc bloc(services(), *loginBloc);
    bloc.add(RemoveUserEvent{sdk_handler::UserIdModel{"10001", "bankA"}});
    EXPECT_EQ(ids(*loginBloc).size(), 2u);
    EXPECT_EQ(log.back(), "cancel");
    ASSERT_EQ(shell.shown.size(), 1u);
    EXPECT_EQ(shell.shown[0].description, app::QS::current().activationMessages_somethingWentWrongRestart());
    EXPECT_FALSE(shell.overlayUp());
}

TEST_F(RemoveUsersTest, FactoryResetRemovesInOrderAndGoesOnAfterARefusal)
{
    refused = {"B"};
    auto loginBloc = makeLogin({user("A", "t"), user("B", "t"), user("C", "t")});
    FactoryResetBloc bloc(services(), *loginBloc);
    bloc.add(StartFactoryResetEvent{});
    // Each removal has a cancel before it, and a refusal adds one after it. That is why two stand
    // in a row between B and C: one ends B's refusal, the next opens C's removal. The exact list
    // also shows that no welcome page opens while B remains.
    EXPECT_EQ(log, (std::vector<std::string>{"cancel", "remove A@t", "cancel", "remove B@t", "cancel", "cancel",
                                             "remove C@t"}));
    EXPECT_EQ(ids(*loginBloc), (std::vector<std::string>{"B@t"}));
    EXPECT_EQ(shell.shown.size(), 1u);

    refused.clear();
    log.clear();
    auto all = makeLogin({user("A", "t"), user("B", "t")});
    // With nobody refused the list runs empty, and the last step is the welcome page.
    FactoryResetBloc again(services(), *all);
    again.add(StartFactoryResetEvent{});
    EXPECT_EQ(log.back(), "welcome");
}

TEST_F(RemoveUsersTest, SettingsItemsByOrigin)
{
    const app::QS t = app::QS::current();
    struct Case
    {
        settings::SettingsRouteArgs args;
        QStringList titles;
        bool logout;
    };
    settings::SettingsRouteArgs fromLogin;
    fromLogin.isLoginFlow = true;
    settings::SettingsRouteArgs fromDashboard;
    fromDashboard.isUserLoggedIn = true;
    const Case cases[] = {
        {settings::SettingsRouteArgs{}, {t.settingsScreen_settingsHelp()}, false},
        {fromLogin, {t.settingsScreen_settingsHelp(), t.settingsScreen_factoryReset()}, false},
        {fromDashboard, {t.settingsScreen_settingsChangePin(), t.settingsScreen_settingsHelp()}, true},
    };
    for (const Case& c : cases) {
        auto* version = new QLabel(QStringLiteral("1.0.1"));
        settings::SettingsPage page(screen_frame::ScreenLook{}, c.args, version);
        EXPECT_EQ(page.itemTitles(), c.titles);
        EXPECT_EQ(page.logoutButton() != nullptr, c.logout);
        // the version line takes the free space down to the footer (or the page's end)
        page.resize(432, 750);
        page.show();
        // The layout has to settle before any geometry is read.
        QCoreApplication::processEvents();
        const int end = c.logout ? page.logoutButton()->parentWidget()->geometry().top() : page.height();
        // Without a footer on a 750 high page, the label's bottom must lie below 710.
        EXPECT_GT(version->geometry().bottom(), end - 40) << c.titles.join(',').toStdString();
        // A page without logout has no button, so the footer checks below would dereference null.
        if (!c.logout)
            continue;
        // the footer bar is as high as the pages' footer size: 74 x s
        for (const auto& [windowHeight, footerHeight] : {std::pair{750, 74}, std::pair{1000, 93}}) {
            // Resize first, then rescale, as the scale follows the window height. It grows more
            // slowly than the window: 74 x 1000 / 750 would be about 99, not 93.
            page.resize(432, windowHeight);
            pym_ui::rescaleTree(&page);
            EXPECT_EQ(page.logoutButton()->parentWidget()->height(), footerHeight) << windowHeight;
        }
    }
}

} // namespace
