// The identity-server stub of the server-driven demo: who may switch its scenarios, the
// PIN that a returning sign-in must give, the order of a flow's steps, the codes that end
// sign-ins, the lock after wrong PINs, the sessions' idle limit and the stand-in's users.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// Posts one form of a flow with the given field values, in the session of the cookie.
httplib::Result postForm(httplib::Client& client, const std::string& cookie, const std::string& step,
                         const std::map<std::string, std::string>& values)
{
    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& [key, value] : values)
        inputs.push_back({{"key", key}, {"value", value}});
    const nlohmann::json form{{"formInputs", inputs}};
    return client.Post("/auth/realms/brixholm/login-actions/" + step, httplib::Headers{{"Cookie", cookie}},
                       httplib::Params{{"jsonInput", form.dump()}});
}

// Holds the server's PIN checks (its hook) until released, so that posts sent together
// are all in the server at once; counts the checks that began.
class PinCheckGate
{
public:
    void attach(stub::IdentityServerStub& server)
    {
        server.setOnPinCheck([this] {
            std::unique_lock lock(m_mutex);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        });
    }

    // Sends each post on a thread of its own and connection of its own; once every post is
    // either held in its check or answered (or more checks began than `allowed`), lets the
    // checks go on. Returns each post's page. The server answers eight posts at once at least:
    // send no more.
    using Post = std::function<httplib::Result(httplib::Client&)>;
    std::vector<std::string> sendTogether(int port, int allowed, const std::vector<Post>& posts)
    {
        std::vector<std::string> pages(posts.size());
        int answered = 0;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < posts.size(); ++i)
            threads.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", port);
                const auto answer = posts[i](client);
                std::lock_guard lock(m_mutex);
                pages[i] = answer ? answer->body : "(no answer)";
                ++answered;
                m_changed.notify_all();
            });
        {
            std::unique_lock lock(m_mutex);
            // a bound only against a hang: the posts are all settled long before it
            const bool settled = m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
                return m_entered + answered == static_cast<int>(posts.size()) || m_entered > allowed;
            });
            EXPECT_TRUE(settled) << m_entered << " checks began, " << answered << " posts were answered";
            m_open = true;
        }
        m_changed.notify_all();
        for (auto& thread : threads)
            thread.join();
        return pages;
    }

    [[nodiscard]] int entered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_open = false;
};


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
        return postForm(client_(), m_cookie, step, values);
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

    // The server's sessions age only as the test moves this clock on (elapse).
    void useTestClock(stub::IdentityServerStub& server)
    {
        server.setClock([this] { return std::chrono::steady_clock::time_point{} + m_elapsed.load(); });
    }
    void elapse(std::chrono::seconds time) { m_elapsed = m_elapsed.load() + time; }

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
    std::atomic<std::chrono::seconds> m_elapsed{std::chrono::seconds(0)};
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
// Each form names the back of its flow, and only a flow's first page on the device's own
// screen stands under the logo, which shows no back arrow of the form's: every other page
// comes in the title-bar layout, whose arrow runs the form's back.
TEST_F(IdentityServerStubTest, EachFormNamesTheBackActionOfItsFlowAndShowsItsArrow)
{
    stub::IdentityServerStub server;
    use(server);
    // the back action, and whether the form comes under the logo
    using Shown = std::pair<std::string, bool>;
    const auto shown = [](const std::string& page) {
        const auto form = formOf(page);
        return form.is_object() ? Shown{form.value("backButtonAction", "(none)"), form.value("formDisplayHeader", false)}
                                : Shown{"(no form)", false};
    };
    for (const auto& [client, flow, back, header] : std::vector<std::tuple<std::string, std::string, std::string, bool>>{
             {stub::kLoginClient, "login", "login", true}, {stub::kForgotPinClient, "forgotPin", "subsequentLogin", false}}) {
        SCOPED_TRACE(flow);
        EXPECT_EQ(shown(authorize(client)->body), Shown(back, header)) << "the e-mail page";
        EXPECT_EQ(shown(post(flow + "/1", {{"userIdentity", kOther}})->body), Shown(back, false)) << "the code page";
        EXPECT_EQ(shown(post(flow + "/otp", {{"otp", stub::kOtpCode}})->body), Shown(back, false)) << "the PIN page";
    }
    EXPECT_EQ(shown(authorize(stub::kSubsequentLoginClient, kAccount)->body), Shown("ok", true))
        << "the returning sign-in";
    EXPECT_EQ(shown(authorize(stub::kRemoveDeviceClient)->body), Shown("exit", false));
    EXPECT_EQ(shown(authorize(stub::kChangePinClient)->body), Shown("exit", false)) << "the change-PIN form";
    const auto changed = post("changePin/1", {{"oldPin", stub::kPin}, {"newPin", "2468"}});
    EXPECT_EQ(formOf(changed->body).value("formId", ""), "registration-complete");
    EXPECT_EQ(shown(changed->body), Shown("submit", false)) << "leaving the \"PIN changed\" page finishes the change";

    // a first sign-in of a known account asks for its PIN on "Welcome back": its back leads to
    // the e-mail page again
    firstSignIn("2468");
    EXPECT_EQ(shown(toThePinPage()), Shown("login", false)) << "a known account's PIN page";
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

// A first sign-in decides at its PIN step, not at its code, whether the address is new: one
// whose address got a PIN meanwhile (another device's first sign-in) cannot choose another
// over it; what it typed is an entry of that PIN, and the page asks for that PIN.
TEST_F(IdentityServerStubTest, AFirstSignInWhoseAddressGotAPinMeanwhileMustGiveThatPin)
{
    stub::IdentityServerStub server;
    watch(server);
    use(server);
    EXPECT_EQ(formOf(toThePinPage()).value("formId", ""), "login-pin") << "a new address at its code";
    const std::string late = m_cookie;
    firstSignIn("2468"); // meanwhile on another device

    m_cookie = late;
    const auto chosen = post("login/pin", {{"pin", "1111"}});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->status, 200) << "no code for a PIN chosen over the address's";
    EXPECT_EQ(formOf(chosen->body).value("formId", ""), "subsequent-pin") << chosen->body;
    EXPECT_NE(chosen->body.find("id=\"error-msg\""), std::string::npos);
    EXPECT_FALSE(saysSevere(chosen->body)) << "the sign-in goes on";
    EXPECT_NE(chosen->body.find("4 more wrong PINs"), std::string::npos) << "it was an entry of the PIN";
    EXPECT_EQ(m_issued.size(), 1u);

    const std::string same = m_cookie;
    EXPECT_EQ(returningSignIn("1111").first, 200) << "the PIN was not replaced";
    m_cookie = same;
    EXPECT_EQ(post("login/pin", {{"pin", "2468"}})->status, 302) << "the same sign-in goes on with the PIN";
    EXPECT_EQ(returningSignIn("2468").first, 302);
}

// A flow whose session has had no post for the idle limit is gone: its next post gets
// "Page expired" and no code; each post starts the wait anew.
TEST_F(IdentityServerStubTest, ASessionUnusedForItsIdleLimitIsGone)
{
    using std::chrono::seconds;
    const seconds limit = stub::kSessionIdleLimit;
    const struct
    {
        const char* what;
        std::vector<seconds> idle; // before the e-mail, the code and the PIN
        int expiredAt;             // the post that finds the session gone, or -1
    } cases[] = {
        {"each wait shorter than the limit", {limit - seconds(1), limit - seconds(1), limit - seconds(1)}, -1},
        {"the limit at the e-mail page", {limit, seconds(0), seconds(0)}, 0},
        {"the limit at the code page", {seconds(0), limit, seconds(0)}, 1},
        {"an hour at the PIN page", {seconds(0), seconds(0), seconds(3600)}, 2},
    };
    stub::IdentityServerStub server;
    int issued = 0;
    server.setOnCodeIssued([&](const stub::IssuedSignIn&) { ++issued; });
    useTestClock(server);
    use(server);
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> steps{
        {"login/1", {{"userIdentity", kAccount}}},
        {"login/otp", {{"otp", stub::kOtpCode}}},
        {"login/pin", {{"pin", "2468"}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = issued;
        ASSERT_EQ(authorize(stub::kLoginClient)->status, 200);
        for (int i = 0; i < 3; ++i) {
            elapse(c.idle[i]);
            const auto answer = post(steps[i].first, steps[i].second);
            ASSERT_TRUE(answer);
            if (i == c.expiredAt) {
                EXPECT_TRUE(saysSevere(answer->body)) << answer->body;
                EXPECT_NE(answer->body.find("Page expired"), std::string::npos);
                EXPECT_TRUE(formOf(answer->body).is_null()) << "no form to go on with";
                break;
            }
            EXPECT_FALSE(saysSevere(answer->body)) << i;
        }
        EXPECT_EQ(issued - before, c.expiredAt < 0 ? 1 : 0);
    }

    // the account actions' sessions too
    ASSERT_EQ(authorize(stub::kChangePinClient)->status, 200);
    elapse(limit);
    const auto changed = post("changePin/1", {{"oldPin", stub::kPin}, {"newPin", "3579"}});
    EXPECT_TRUE(saysSevere(changed->body)) << changed->body;
    EXPECT_TRUE(formOf(changed->body).is_null());
}

// Five wrong PINs lock the account however they come: sent together, no more than five are
// checked, and the others are refused as locked.
TEST_F(IdentityServerStubTest, NoMoreThanFiveWrongPinsSentTogetherAreChecked)
{
    stub::IdentityServerStub server;
    PinCheckGate gate;
    gate.attach(server);
    use(server);
    constexpr int kTogether = stub::kWrongPinsToLock + 2;
    std::vector<PinCheckGate::Post> posts;
    for (int i = 0; i < kTogether; ++i) {
        ASSERT_EQ(authorize(stub::kSubsequentLoginClient, kAccount)->status, 200);
        posts.push_back([cookie = m_cookie](httplib::Client& client) {
            return postForm(client, cookie, "subsequent/1", {{"user", kAccount}, {"pin", "0000"}});
        });
    }
    const auto pages = gate.sendTogether(m_port, stub::kWrongPinsToLock, posts);
    EXPECT_EQ(gate.entered(), stub::kWrongPinsToLock);
    int refused = 0;
    for (const auto& page : pages)
        refused += page.find("Account locked") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refused, kTogether - stub::kWrongPinsToLock) << "refused unchecked";

    const auto [status, page] = returningSignIn(stub::kPin);
    EXPECT_EQ(status, 200) << "the right PIN is refused after the lock";
    EXPECT_NE(page.find("Account locked"), std::string::npos);
    EXPECT_EQ(gate.entered(), stub::kWrongPinsToLock) << "and not checked";
}

// A session takes one post at a time: the same last post sent twice at once ends the flow
// once, with one code.
TEST_F(IdentityServerStubTest, TheSameLastPostSentTwiceTogetherEndsTheFlowOnce)
{
    stub::IdentityServerStub server;
    std::atomic<int> issued{0};
    server.setOnCodeIssued([&](const stub::IssuedSignIn&) { ++issued; });
    PinCheckGate gate;
    gate.attach(server);
    use(server);
    ASSERT_EQ(authorize(stub::kSubsequentLoginClient, kAccount)->status, 200);
    const auto signIn = [cookie = m_cookie](httplib::Client& client) {
        return postForm(client, cookie, "subsequent/1", {{"user", kAccount}, {"pin", stub::kPin}});
    };
    const auto pages = gate.sendTogether(m_port, 1, {signIn, signIn});
    EXPECT_EQ(gate.entered(), 1) << "the second post is refused, not checked";
    EXPECT_EQ(issued.load(), 1);
    EXPECT_EQ(saysSevere(pages[0]) + saysSevere(pages[1]), 1) << pages[0] << "\n" << pages[1];
}

// The stand-in user of an account stands for that address only: two addresses never share
// one, not even two whose short hashes are the same (32-bit FNV-1a, whose pairs are found in
// seconds).
TEST(IdentityServerStubUsers, TwoAddressesNeverShareAStandInUser)
{
    const auto fnv1a = [](const std::string& text) {
        std::uint32_t hash = 2166136261u;
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 16777619u;
        }
        return hash;
    };
    // found by trying "user<n>@example.com" until two hashes met (about 600,000 tries)
    const std::pair<std::string, std::string> colliding{"user449599@example.com", "user612382@example.com"};
    ASSERT_EQ(fnv1a(colliding.first), fnv1a(colliding.second));
    SCOPED_TRACE(colliding.first + " and " + colliding.second);

    EXPECT_NE(stub::userIdFor(colliding.first), stub::userIdFor(colliding.second));
    // the stand-in keeps its users by this id: the same address is the same user from one
    // version to the next ("u" and the first 128 bits of the address's SHA-256, in hex)
    EXPECT_EQ(stub::userIdFor(kAccount), "ub7e0d8372a47f54bbefeb251ab9ac1e9");
}

} // namespace
