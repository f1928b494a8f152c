// The identity-server stub of the server-driven demo: who may switch its scenarios, the
// PIN that a returning sign-in must give, the order of a flow's steps, the codes that end
// sign-ins and the lock after wrong PINs.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/pin_store.h"

namespace {

namespace stub = identity_server_stub;

constexpr const char* kAccount = "ann.lee@example.com";
constexpr const char* kOther = "carl.berg@example.com";

// The form description a page carries in its "jsonInput", or null.
nlohmann::json formOf(const std::string& page)
{
    const std::string mark = "id=\"jsonInput\" name=\"jsonInput\" value=\"";
    const auto at = page.find(mark);
    if (at == std::string::npos)
        return nullptr;
    const auto from = at + mark.size();
    std::string text = page.substr(from, page.find('"', from) - from);
    for (const auto& [entity, plain] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (auto found = text.find(entity); found != std::string::npos; found = text.find(entity, found + 1))
            text.replace(found, entity.size(), plain);
    }
    return nlohmann::json::parse(text);
}

// The error description of a page's "error-msg" paragraph as its raw (escaped) text.
bool saysSevere(const std::string& page)
{
    return page.find("id=\"error-msg\"") != std::string::npos
           && page.find("&quot;severe&quot;:true") != std::string::npos;
}

// The code of a sign-in's end: the query value "code" of its redirect.
std::string codeOf(const httplib::Result& answer)
{
    if (!answer || answer->status != 302)
        return {};
    const std::string location = answer->get_header_value("Location");
    const auto at = location.find("code=");
    if (at == std::string::npos)
        return {};
    return location.substr(at + 5, location.find('&', at) - at - 5);
}


class IdentityServerStubTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QV_STAND_IN_PWHASH", "min", 1);
        char name[] = "/tmp/identity-stub-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Starts a flow: the authorize request, with the session cookie it sets.
    // `token` is the access token of a signed-in account, which the account actions send.
    httplib::Result authorize(const std::string& client, const std::string& account = {},
                              const std::string& token = {})
    {
        httplib::Headers headers;
        if (!account.empty())
            headers.emplace("X-VORLEX-OVTUSERID", account);
        if (!token.empty())
            headers.emplace("token", token);
        auto result = client_().Get(std::string(stub::kAuthorizePath) + "?client_id=" + client, headers);
        if (result) {
            const std::string cookie = result->get_header_value("Set-Cookie");
            m_cookie = cookie.substr(0, cookie.find(';'));
        }
        return result;
    }

    // Posts one form of the flow with the given field values.
    httplib::Result post(const std::string& step, const std::map<std::string, std::string>& values)
    {
        nlohmann::json inputs = nlohmann::json::array();
        for (const auto& [key, value] : values)
            inputs.push_back({{"key", key}, {"value", value}});
        const nlohmann::json form{{"formInputs", inputs}};
        return client_().Post("/auth/realms/brixholm/login-actions/" + step, httplib::Headers{{"Cookie", m_cookie}},
                              httplib::Params{{"jsonInput", form.dump()}});
    }

    // A first sign-in up to its PIN page; that page.
    std::string toThePinPage(const std::string& account = kAccount, const std::string& client = stub::kLoginClient)
    {
        const std::string flow = client == stub::kForgotPinClient ? "forgotPin" : "login";
        EXPECT_EQ(authorize(client)->status, 200);
        EXPECT_EQ(post(flow + "/1", {{"userIdentity", account}})->status, 200);
        const auto answer = post(flow + "/otp", {{"otp", stub::kOtpCode}});
        EXPECT_EQ(answer->status, 200);
        return answer->body;
    }

    // The first sign-in of an account that chooses its PIN; the code it ends with.
    std::string firstSignIn(const std::string& pin, const std::string& account = kAccount)
    {
        toThePinPage(account);
        const auto answer = post("login/pin", {{"pin", pin}});
        EXPECT_EQ(answer->status, 302);
        return codeOf(answer);
    }

    // The status of a returning sign-in with the PIN, and the page when it is refused.
    std::pair<int, std::string> returningSignIn(const std::string& pin, const std::string& account = kAccount)
    {
        EXPECT_EQ(authorize(stub::kSubsequentLoginClient, account)->status, 200);
        const auto answer = post("subsequent/1", {{"user", account}, {"pin", pin}});
        return {answer->status, answer->body};
    }

    httplib::Client& client_()
    {
        if (!m_client)
            m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        return *m_client;
    }

    // Keeps what the server hands to the device at each sign-in's end.
    void watch(stub::IdentityServerStub& server)
    {
        server.setOnCodeIssued([this](const stub::IssuedSignIn& issued) { m_issued.push_back(issued); });
    }

    // The access token of the account's last sign-in.
    std::string tokenOf(const std::string& account) const
    {
        for (auto it = m_issued.rbegin(); it != m_issued.rend(); ++it)
            if (it->email == account)
                return it->accessToken;
        return {};
    }

    void use(stub::IdentityServerStub& server)
    {
        m_port = server.start();
        ASSERT_GT(m_port, 0);
        m_client.reset();
    }

    std::filesystem::path m_root;
    int m_port = 0;
    std::unique_ptr<httplib::Client> m_client;
    std::string m_cookie;
    std::vector<stub::IssuedSignIn> m_issued;
};

TEST_F(IdentityServerStubTest, OnlyWhoStartedItSwitchesItsScenarios)
{
    stub::IdentityServerStub server;
    use(server);
    EXPECT_EQ(server.controlToken().size(), 32u);
    EXPECT_NE(server.controlToken(), stub::IdentityServerStub().controlToken()) << "a fresh token per start";

    const std::string path = std::string(stub::kControlPath) + "?scenario=serverError";
    struct Case
    {
        const char* what;
        httplib::Headers headers;
    };
    const Case refused[] = {
        {"no token", {}},
        {"a wrong token", {{stub::kControlTokenHeader, std::string(32, '0')}}},
        {"a longer token", {{stub::kControlTokenHeader, server.controlToken() + "0"}}},
        {"a web page's request", {{stub::kControlTokenHeader, server.controlToken()}, {"Origin", "https://evil.test"}}},
    };
    for (const Case& c : refused) {
        const auto answer = client_().Post(path, c.headers, "", "text/plain");
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, 403) << c.what;
        EXPECT_EQ(authorize(stub::kLoginClient)->status, 200) << c.what << ": the scenario is unchanged";
    }
    const auto allowed =
        client_().Post(path, httplib::Headers{{stub::kControlTokenHeader, server.controlToken()}}, "", "text/plain");
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(authorize(stub::kLoginClient)->status, 500);
}

TEST_F(IdentityServerStubTest, AReturningSignInMustGiveThePinOfTheFirst)
{
    const std::string pinFile = (m_root / "state" / "pins.json").string();
    {
        stub::IdentityServerStub server;
        server.usePinFile(pinFile);
        watch(server);
        use(server);
        firstSignIn("2468");

        const auto [status, page] = returningSignIn("1111");
        EXPECT_EQ(status, 200) << "the form again, not the redirect with the code";
        EXPECT_NE(page.find("id=\"error-msg\""), std::string::npos) << page;
        EXPECT_NE(page.find("Wrong PIN"), std::string::npos);
        EXPECT_NE(page.find("&quot;severe&quot;:false"), std::string::npos) << "the form stays usable";
        EXPECT_NE(page.find("subsequent-pin"), std::string::npos);
        EXPECT_EQ(returningSignIn("2468").first, 302);

        // the PIN change checks the current PIN too and then takes the new one
        ASSERT_EQ(authorize(stub::kChangePinClient, {}, tokenOf(kAccount))->status, 200);
        EXPECT_NE(post("changePin/1", {{"oldPin", "1111"}, {"newPin", "3579"}})->body.find("Wrong PIN"),
                  std::string::npos);
        EXPECT_NE(post("changePin/1", {{"oldPin", "2468"}, {"newPin", "3579"}})->body.find("registration-complete"),
                  std::string::npos);
        EXPECT_EQ(returningSignIn("2468").first, 200);
    }
    std::ifstream stream(pinFile);
    std::ostringstream text;
    text << stream.rdbuf();
    EXPECT_EQ(text.str().find("3579"), std::string::npos) << "only a salted hash is kept";
    EXPECT_NE(text.str().find("$argon2id$"), std::string::npos);

    stub::IdentityServerStub restarted;
    restarted.usePinFile(pinFile);
    use(restarted);
    EXPECT_EQ(returningSignIn("2468").first, 200);
    EXPECT_EQ(returningSignIn("3579").first, 302) << "the PIN outlives a restart of the demo";
}

// The whole content of a file, or "" when there is none.
std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The PIN file's folder is checked once, when the stub takes the file; a folder swapped for
// a link afterwards (as a user who may write its parent can) is neither written nor read.
TEST_F(IdentityServerStubTest, APinFileFolderSwappedForALinkAfterItsCheckIsNeitherWrittenNorRead)
{
    const auto folder = m_root / "state";
    const auto moved = m_root / "state.checked";
    const auto elsewhere = m_root / "elsewhere"; // stands for a folder another user owns
    {
        // a genuine PIN file planted there: kOther's PIN would be 9999
        stub::IdentityServerStub planter;
        planter.usePinFile((elsewhere / "pins.json").string());
        use(planter);
        firstSignIn("9999", kOther);
    }
    const std::string planted = contentOf(elsewhere / "pins.json");
    ASSERT_NE(planted.find("$argon2id$"), std::string::npos);
    {
        stub::IdentityServerStub server;
        server.usePinFile((folder / "pins.json").string());
        use(server);
        firstSignIn("2468");
        std::filesystem::rename(folder, moved);
        std::filesystem::create_directory_symlink(elsewhere, folder);
        firstSignIn("8642", kOther);
    }
    EXPECT_EQ(contentOf(elsewhere / "pins.json"), planted) << "the link's folder is not written";

    stub::IdentityServerStub linked;
    EXPECT_THROW(linked.usePinFile((folder / "pins.json").string()), std::runtime_error)
        << "the link's folder is not read";

    stub::IdentityServerStub restarted;
    restarted.usePinFile((moved / "pins.json").string());
    use(restarted);
    EXPECT_EQ(returningSignIn("2468").first, 302);
    EXPECT_EQ(returningSignIn("8642", kOther).first, 302) << "the checked folder is written";
}

// A PIN file that is a link is not followed, wherever it points; the stub does not start on it.
TEST_F(IdentityServerStubTest, APinFileThatIsALinkIsRefused)
{
    const auto victim = m_root / "victim.json";
    {
        stub::IdentityServerStub planter;
        planter.usePinFile(victim.string());
        use(planter);
        firstSignIn("9999");
    }
    const std::string before = contentOf(victim);
    ASSERT_FALSE(before.empty());
    const auto folder = m_root / "state";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    struct Case
    {
        const char* name;
        std::filesystem::path target;
    };
    for (const Case& c : {Case{"to-a-pin-file.json", victim}, Case{"dangling.json", m_root / "none.json"}}) {
        std::filesystem::create_symlink(c.target, folder / c.name);
        stub::IdentityServerStub server;
        try {
            server.usePinFile((folder / c.name).string());
            ADD_FAILURE() << c.name << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("is a link"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(contentOf(victim), before);
}

// An address that is not UTF-8 is refused where it enters (a form's as no JSON, a returning
// sign-in's, which comes in a header, as no account), so it never reaches the PIN file,
// whose every later save would fail and lose the other accounts' PINs at the next restart.
TEST_F(IdentityServerStubTest, AnAddressThatIsNotUtf8DoesNotLoseTheOtherAccountsPins)
{
    const std::string pinFile = (m_root / "pins.json").string();
    const std::string broken = "ann\xff\xfe@example.com";
    {
        stub::IdentityServerStub server;
        server.usePinFile(pinFile);
        watch(server);
        use(server);
        firstSignIn("2468");

        // a form's address comes as JSON text, which must be UTF-8
        ASSERT_EQ(authorize(stub::kLoginClient)->status, 200);
        const auto unparsed = client_().Post(
            "/auth/realms/brixholm/login-actions/login/1", httplib::Headers{{"Cookie", m_cookie}},
            httplib::Params{{"jsonInput", R"({"formInputs":[{"key":"userIdentity","value":")" + broken + R"("}]})"}});
        ASSERT_TRUE(unparsed);
        EXPECT_EQ(unparsed->status, 400);

        const auto refused = authorize(stub::kSubsequentLoginClient, broken);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400);
        post("subsequent/1", {{"pin", stub::kPin}});
        if (!tokenOf(broken).empty()) {
            ADD_FAILURE() << "the address signed in";
            ASSERT_EQ(authorize(stub::kChangePinClient, {}, tokenOf(broken))->status, 200);
            post("changePin/1", {{"oldPin", stub::kPin}, {"newPin", "3579"}});
        }
        firstSignIn("8642", kOther);
    }
    stub::IdentityServerStub restarted;
    restarted.usePinFile(pinFile);
    use(restarted);
    EXPECT_EQ(returningSignIn("2468").first, 302);
    EXPECT_EQ(returningSignIn("8642", kOther).first, 302) << "saved after the broken address came";
}

// The store itself keeps only accounts that its file can hold.
TEST_F(IdentityServerStubTest, ThePinStoreRefusesAnAccountItsFileCannotHold)
{
    const auto file = m_root / "pins.json";
    {
        stub::PinStore store;
        store.useFile(file);
        store.set(kAccount, "2468");
        EXPECT_THROW(store.set("ann\xc3(@example.com", "3579"), std::invalid_argument);
        store.set(kOther, "8642");
    }
    stub::PinStore restarted;
    restarted.useFile(file);
    EXPECT_TRUE(restarted.matches(kAccount, "2468"));
    EXPECT_TRUE(restarted.matches(kOther, "8642"));
    EXPECT_FALSE(restarted.known("ann\xc3(@example.com"));
}

// Each form names the back action that fits it: back on a sign-in page starts the sign-in
// afresh, in a forgotten-PIN flow it goes back to the returning sign-in, and in the account
// actions (change PIN, remove device) it leaves the flow; it never turns an account action
// into a sign-in.
TEST_F(IdentityServerStubTest, EachFormNamesTheBackActionOfItsFlow)
{
    stub::IdentityServerStub server;
    use(server);
    const auto back = [](const std::string& page) {
        const auto form = formOf(page);
        return form.is_object() ? form.value("backButtonAction", "(none)") : std::string("(no form)");
    };
    for (const auto& [client, flow, expected] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {stub::kLoginClient, "login", "login"}, {stub::kForgotPinClient, "forgotPin", "subsequentLogin"}}) {
        SCOPED_TRACE(flow);
        EXPECT_EQ(back(authorize(client)->body), expected) << "the e-mail page";
        EXPECT_EQ(back(post(flow + "/1", {{"userIdentity", kOther}})->body), expected) << "the code page";
        EXPECT_EQ(back(post(flow + "/otp", {{"otp", stub::kOtpCode}})->body), expected) << "the PIN page";
    }
    EXPECT_EQ(back(authorize(stub::kSubsequentLoginClient, kAccount)->body), "ok") << "the returning sign-in";
    EXPECT_EQ(back(authorize(stub::kRemoveDeviceClient)->body), "exit");
    EXPECT_EQ(back(authorize(stub::kChangePinClient)->body), "exit") << "the change-PIN form";
    const auto changed = post("changePin/1", {{"oldPin", stub::kPin}, {"newPin", "2468"}});
    EXPECT_EQ(formOf(changed->body).value("formId", ""), "registration-complete");
    EXPECT_EQ(back(changed->body), "submit") << "leaving the \"PIN changed\" page finishes the change";
}

// Every sign-in ends with a code of its own: random, handed to the device (the hook) for the
// account that signed in and the client of its flow, and only once: the flow's last post
// again gets no second code.
TEST_F(IdentityServerStubTest, EverySignInEndsWithAFreshCodeBoundToItsAccount)
{
    stub::IdentityServerStub server;
    watch(server);
    use(server);
    const auto& issued = m_issued;
    std::vector<std::string> codes;
    codes.push_back(firstSignIn("2468", kAccount));
    EXPECT_EQ(codeOf(post("login/pin", {{"pin", "2468"}})), "") << "the ended flow takes no post";
    codes.push_back(firstSignIn("1111", kOther));
    const auto [status, page] = returningSignIn("2468", kAccount);
    ASSERT_EQ(status, 302) << page;
    server.setScenario("formPostEnd");
    toThePinPage(kOther, stub::kForgotPinClient);
    const auto formPost = post("forgotPin/pin", {{"pin", "1212"}});
    ASSERT_EQ(formPost->status, 200);

    ASSERT_EQ(issued.size(), 4u);
    codes.push_back(issued[2].code); // the returning sign-in's, checked against its redirect below
    codes.push_back(issued[3].code);
    const std::set<std::string> distinct(codes.begin(), codes.end());
    EXPECT_EQ(distinct.size(), 4u) << "a code of its own per flow";
    for (const auto& code : codes) {
        EXPECT_EQ(code.size(), 32u) << code;
        EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << code;
    }
    EXPECT_EQ(issued[0].code, codes[0]);
    EXPECT_EQ(issued[1].code, codes[1]);
    EXPECT_NE(formPost->body.find("value=\"" + issued[3].code + "\""), std::string::npos) << formPost->body;
    const std::vector<std::pair<std::string, std::string>> bound{{kAccount, stub::kLoginClient},
                                                                 {kOther, stub::kLoginClient},
                                                                 {kAccount, stub::kSubsequentLoginClient},
                                                                 {kOther, stub::kForgotPinClient}};
    for (std::size_t i = 0; i < bound.size(); ++i) {
        EXPECT_EQ(issued[i].email, bound[i].first) << i;
        EXPECT_EQ(issued[i].client, bound[i].second) << i;
    }
}

// The server, not the posted address, decides which step comes next: a post for another
// step than the page the session is on is refused and issues no code.
TEST_F(IdentityServerStubTest, AFlowsStepsCannotBeSkippedOrMixed)
{
    stub::IdentityServerStub server;
    int issued = 0;
    server.setOnCodeIssued([&](const stub::IssuedSignIn&) { ++issued; });
    use(server);
    const struct
    {
        const char* what;
        std::string client;
        std::vector<std::string> before; // steps posted in order first, each accepted
        std::string step;
        std::map<std::string, std::string> values;
    } cases[] = {
        {"the PIN right after the e-mail", stub::kLoginClient, {"login/1"}, "login/pin", {{"pin", "2468"}}},
        {"the code before the e-mail", stub::kLoginClient, {}, "login/otp", {{"otp", stub::kOtpCode}}},
        {"the PIN before the e-mail", stub::kLoginClient, {}, "login/pin", {{"pin", "2468"}}},
        {"another flow's step", stub::kLoginClient, {"login/1"}, "subsequent/1", {{"pin", stub::kPin}}},
        {"a forgotten PIN without its code", stub::kForgotPinClient, {"forgotPin/1"}, "forgotPin/pin",
         {{"pin", "2468"}}},
        {"the first sign-in's PIN in a forgotten-PIN flow", stub::kForgotPinClient, {"forgotPin/1"}, "login/pin",
         {{"pin", "2468"}}},
        {"the change's end before the change", stub::kChangePinClient, {}, "changePin/done", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(authorize(c.client)->status, 200);
        for (const auto& step : c.before)
            ASSERT_FALSE(saysSevere(post(step, {{"userIdentity", kAccount}})->body));
        const auto answer = post(c.step, c.values);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_TRUE(saysSevere(answer->body)) << answer->body;
        EXPECT_TRUE(formOf(answer->body).is_null()) << "no form to go on with";
    }
    EXPECT_EQ(issued, 0);

    m_cookie = "STUB_SESSION=s999"; // a session the stub never opened
    EXPECT_TRUE(saysSevere(post("login/1", {{"userIdentity", kAccount}})->body));
}

// A first sign-in of an account that has a PIN is a returning sign-in after its code: it
// must give that PIN and cannot choose another; only the forgotten-PIN flow, with its
// code, sets a new one.
TEST_F(IdentityServerStubTest, AKnownAccountSignsInAgainWithItsPin)
{
    stub::IdentityServerStub server;
    use(server);
    firstSignIn("2468");

    const auto again = formOf(toThePinPage());
    EXPECT_NE(again.value("formId", ""), "login-pin") << "no new PIN for a known account";
    EXPECT_EQ(again["formDisplayTitle"].value("en", ""), "Welcome back");
    const auto wrong = post("login/pin", {{"pin", "1111"}});
    EXPECT_EQ(wrong->status, 200);
    EXPECT_NE(wrong->body.find("Wrong PIN"), std::string::npos);
    EXPECT_EQ(post("login/pin", {{"pin", "2468"}})->status, 302);
    EXPECT_EQ(returningSignIn("1111").first, 200) << "the PIN was not replaced";
    EXPECT_EQ(returningSignIn("2468").first, 302);

    EXPECT_EQ(formOf(toThePinPage(kAccount, stub::kForgotPinClient)).value("formId", ""), "login-pin");
    EXPECT_EQ(post("forgotPin/pin", {{"pin", "3579"}})->status, 302);
    EXPECT_EQ(returningSignIn("2468").first, 200);
    EXPECT_EQ(returningSignIn("3579").first, 302) << "the forgotten PIN was replaced after the code";
}

// Five wrong PINs in a row lock the account, whichever flow asked for them, until the stub
// starts again; the "Wrong PIN" page says so. A right PIN before that starts the count anew.
TEST_F(IdentityServerStubTest, FiveWrongPinsLockTheAccountUntilTheStubRestarts)
{
    const std::string pinFile = (m_root / "pins.json").string();
    {
        stub::IdentityServerStub server;
        server.usePinFile(pinFile);
        watch(server);
        use(server);
        firstSignIn("2468");
        firstSignIn("1111", kOther);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(returningSignIn("0000").first, 200);
        EXPECT_EQ(returningSignIn("2468").first, 302) << "four wrong PINs lock nothing";
        for (int i = 0; i < 4; ++i) {
            const auto page = returningSignIn("0000").second;
            EXPECT_NE(page.find("Wrong PIN"), std::string::npos);
            EXPECT_EQ(page.find("locked"), std::string::npos) << i;
        }
        // the fifth comes from a change of PIN
        ASSERT_EQ(authorize(stub::kChangePinClient, {}, tokenOf(kAccount))->status, 200);
        const auto fifth = post("changePin/1", {{"oldPin", "0000"}, {"newPin", "3579"}})->body;
        ASSERT_FALSE(saysSevere(fifth));
        EXPECT_NE(fifth.find("Wrong PIN"), std::string::npos);
        EXPECT_NE(fifth.find("locked"), std::string::npos) << fifth;

        const auto [status, page] = returningSignIn("2468");
        EXPECT_EQ(status, 200) << "the right PIN is refused while the account is locked";
        EXPECT_NE(page.find("locked"), std::string::npos);
        toThePinPage(kAccount, stub::kForgotPinClient);
        EXPECT_NE(post("forgotPin/pin", {{"pin", "3579"}})->body.find("locked"), std::string::npos)
            << "no new PIN for a locked account either";
        EXPECT_EQ(returningSignIn("1111", kOther).first, 302) << "another account is not locked";
    }
    stub::IdentityServerStub restarted;
    restarted.usePinFile(pinFile);
    use(restarted);
    EXPECT_EQ(returningSignIn("2468").first, 302) << "a restart opens the account; its PIN is the same";
}

// A change of PIN acts for the account whose access token the device sends, not for
// whoever signed in last at the server; without a known token it acts for no account.
TEST_F(IdentityServerStubTest, AChangeOfPinActsForTheAccountOfItsToken)
{
    stub::IdentityServerStub server;
    watch(server);
    use(server);
    firstSignIn("2468", kAccount);
    firstSignIn("1111", kOther); // on another device: Carl signed in last
    ASSERT_FALSE(tokenOf(kAccount).empty());
    EXPECT_NE(tokenOf(kAccount), tokenOf(kOther));

    for (const std::string& token : {std::string(), std::string("made-up"), tokenOf(kOther)}) {
        SCOPED_TRACE(token);
        ASSERT_EQ(authorize(stub::kChangePinClient, {}, token)->status, 200);
        EXPECT_NE(post("changePin/1", {{"oldPin", "2468"}, {"newPin", "3579"}})->body.find("Wrong PIN"),
                  std::string::npos)
            << "Anna's PIN changes nothing without her token";
    }
    ASSERT_EQ(authorize(stub::kChangePinClient, {}, tokenOf(kAccount))->status, 200);
    EXPECT_EQ(formOf(post("changePin/1", {{"oldPin", "2468"}, {"newPin", "3579"}})->body).value("formId", ""),
              "registration-complete");
    EXPECT_EQ(returningSignIn("3579", kAccount).first, 302);
    EXPECT_EQ(returningSignIn("1111", kOther).first, 302) << "Carl's PIN is his own";
}

} // namespace
