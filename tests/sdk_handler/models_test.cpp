/*
 * Checks that the sdk_handler models keep their data exactly when it crosses a boundary: JSON text
 * for the app version, generated identifiers for users, SDK codes for enums, and generated events
 * for HTTP requests and responses. The tests are independent of one another; two of them only
 * compare enum mappings, while the others build a model and inspect what comes out. Several
 * expectations are whole serialized strings, so key order, key spelling and the printing of absent
 * values as null are fixed along with the values.
 */
#include <gtest/gtest.h>

#include "common/errors.h"
#include "sdk_handler/model/app_version.h"
#include "sdk_handler/model/http_models.h"
#include "sdk_handler/model/sdk_models.h"
#include "sdk_handler/model/user_id_model.h"

namespace {

using namespace sdk_handler;
namespace fb = sdk_wrapper::fb_generated;

// The members stand in the order toJson() has to write them. The line break in the middle is
// whitespace between two members, which JSON ignores, so the expected dump can be the same text on
// one line.
const char* kFullVersion = R"({"appName":"Auth","macAppName":"AuthMac","windowsAppName":"AuthWin","locale":"de",
  "majorVersion":3,"minorVersion":1,"macOsMinorVersion":4,"windowsMinorVersion":5,"buildNumber":77})";

TEST(AppVersionTest, ReadsAllKeysAndWritesThemBackInOrder)
{
    const AppVersion version = AppVersion::fromJsonText(kFullVersion);
    EXPECT_EQ(version.windowsAppName, "AuthWin");
    EXPECT_EQ(version.windowsMinorVersion, 5);
    EXPECT_EQ(version.buildNumber, 77);
    // The order matters here: a default nlohmann::json object sorts its keys, which would put
    // buildNumber right after appName. Only a JSON type that keeps insertion order can produce
    // this text.
    EXPECT_EQ(version.toJson().dump(),
              R"({"appName":"Auth","macAppName":"AuthMac","windowsAppName":"AuthWin","locale":"de","majorVersion":3,)"
              R"("minorVersion":1,"macOsMinorVersion":4,"windowsMinorVersion":5,"buildNumber":77})");
    // Parsing into a plain nlohmann::json sorts the keys, so this round trip also shows that
    // fromJson() finds values by key and not by position.
    EXPECT_EQ(AppVersion::fromJson(nlohmann::json::parse(version.toJson().dump())), version);
}

TEST(AppVersionTest, OptionalKeysMayBeAbsentOrNull)
{
    // Both ways of leaving out an optional value are covered: macAppName is present with an
    // explicit null, while windowsAppName and the two platform minor versions are not there at
    // all.
    const AppVersion version = AppVersion::fromJsonText(
        R"({"appName":"A","locale":"en","majorVersion":1,"minorVersion":2,"buildNumber":3,"macAppName":null})");
    EXPECT_FALSE(version.windowsAppName);
    EXPECT_FALSE(version.windowsMinorVersion);
    EXPECT_FALSE(version.macAppName);
    EXPECT_EQ(version.toString(),
              "AppVersion(appName: A, macAppName: null, windowsAppName: null, locale: en, majorVersion: 1, "
              "minorVersion: 2, macOsMinorVersion: null, windowsMinorVersion: null, buildNumber: 3)");
}

TEST(AppVersionTest, WrongTypesAndMissingRequiredKeysFailTheRead)
{
    // Each text is well-formed JSON, so parsing succeeds and the failure comes from reading the
    // keys. In turn: a number given as a string, a fraction where an integer is needed, a missing
    // required key, a number as a name, an optional key of the wrong type, and a root that is not
    // an object. The fifth shows that optional means absent or null, not that a bad value is
    // ignored.
    const char* cases[] = {
        R"({"appName":"A","locale":"en","majorVersion":"1","minorVersion":2,"buildNumber":3})",
        R"({"appName":"A","locale":"en","majorVersion":1.5,"minorVersion":2,"buildNumber":3})",
        R"({"appName":"A","locale":"en","minorVersion":2,"buildNumber":3})",
        R"({"appName":7,"locale":"en","majorVersion":1,"minorVersion":2,"buildNumber":3})",
        R"({"appName":"A","locale":"en","majorVersion":1,"minorVersion":2,"buildNumber":3,"windowsMinorVersion":"5"})",
        R"([1,2])",
    };
    for (const char* text : cases)
        EXPECT_THROW(AppVersion::fromJsonText(text), common::ArgumentError) << text;
    // Text that cannot be parsed is reported with a different exception type than JSON of the
    // wrong shape, so callers can tell the two apart.
    EXPECT_THROW(AppVersion::fromJsonText("{\"appName\":"), common::FormatException);
    // 1e400 is beyond the range of a double, which nlohmann reports as an out_of_range exception
    // and not as a parse_error. Both have to end up as a FormatException.
    EXPECT_THROW(AppVersion::fromJsonText("{\"majorVersion\":1e400}"), common::FormatException);
}

TEST(UserIdModelTest, ReadsTheTenantFirstAndComparesAbsentApartFromEmpty)
{
    // The generated identifier takes the tenant first, while UserIdModel takes the user first.
    // Swapping them would still compile, so the two values are chosen to be distinguishable.
    const UserIdModel model = UserIdModel::fromIdentifier(fb::UserIdentifierT{"tenant", "user"});
    EXPECT_EQ(model.tenantId, "tenant");
    EXPECT_EQ(model.userId, "user");
    EXPECT_EQ(model.toString(), "UserIdModel(userId: user, tenantId: tenant)");
    EXPECT_EQ(model.toJson().dump(), R"({"userId":"user","tenantId":"tenant"})");
    EXPECT_EQ(model.toIdentifier(), (fb::UserIdentifierT{"tenant", "user"}));

    const UserIdModel same{"user", "tenant"};
    EXPECT_EQ(model, same);
    // Equal models must hash alike, or a hashed container could hold the same user twice or fail
    // to find one.
    EXPECT_EQ(UserIdModelHash{}(model), UserIdModelHash{}(same));
    EXPECT_NE((UserIdModel{"user", std::nullopt}), (UserIdModel{"user", ""}));
    EXPECT_EQ((UserIdModel{}).toJson().dump(), R"({"userId":null,"tenantId":null})");
}

// One order for every user list: a user is a tenant and an id; the SDK listing one twice
// shows it once; the latest user first, of the preferred tenant where that one lists it.
TEST(UserIdModelTest, UserListOrder)
{
    // The default tenant t1 is the one passed as preferred in the loop below, so a user written
    // without a tenant belongs to the preferred tenant.
    const auto u = [](const char* id, const char* tenant = "t1") { return UserIdModel{id, tenant}; };
    struct Case
    {
        const char* name;
        std::vector<UserIdModel> users;
        std::string latest;
        std::vector<UserIdModel> expected;
    };
    // In "one id, two tenants" the latest id b matches both b of t2 and b of t1. The t1 entry wins
    // although it is listed later, moves to the front, and the rest keep their order: b, a, b of
    // t2. In "other tenant only" t1 does not list b, so b of t2 is moved up instead.
    const Case cases[] = {
        {"latest second", {u("a"), u("b"), u("c")}, "b", {u("b"), u("a"), u("c")}},
        {"no latest", {u("a"), u("b")}, "", {u("a"), u("b")}},
        {"unlisted latest", {u("a"), u("b")}, "x", {u("a"), u("b")}},
        {"listed twice", {u("a"), u("b"), u("a")}, "", {u("a"), u("b")}},
        {"latest listed twice", {u("a"), u("b"), u("b")}, "b", {u("b"), u("a")}},
        {"one id, two tenants", {u("a"), u("b", "t2"), u("b")}, "b", {u("b"), u("a"), u("b", "t2")}},
        {"other tenant only", {u("a"), u("b", "t2")}, "b", {u("b", "t2"), u("a")}},
        {"nobody", {}, "a", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderedUserList(c.users, c.latest, "t1"), c.expected) << c.name;
}

TEST(SdkModelsTest, StatesResultsAndBanners)
{
    EXPECT_EQ(authStateFromSdkState(fb::SdkState::activationRequired), AuthState::activationRequired);
    EXPECT_EQ(authStateFromSdkState(fb::SdkState::loginRequired), AuthState::loginRequired);
    // These two SDK states have no AuthState counterpart, so the result is empty and callers must
    // check it before use.
    EXPECT_FALSE(authStateFromSdkState(fb::SdkState::uninitialised));
    EXPECT_FALSE(authStateFromSdkState(fb::SdkState::unidentified));

    // 0, 4 and 47 each have a result of their own, while the unrelated codes 39 and 1 both come
    // out as failure.
    const std::pair<int32_t, TransactionResult> results[] = {{0, TransactionResult::success},
                                                            {4, TransactionResult::timeOut},
                                                            {47, TransactionResult::connectionLost},
                                                            {39, TransactionResult::failure},
                                                            {1, TransactionResult::failure}};
    for (const auto& [status, result] : results)
        EXPECT_EQ(transactionResultFromStatus(status), result) << status;
    EXPECT_EQ(toString(TransactionResult::timeOut), "TransactionResult.timeOut");

    EXPECT_EQ(JovBannerType::transaction.toString(), "JovBannerType(type: Transaction)");
    EXPECT_NE(JovBannerType::transaction, JovBannerType::displayMessage);
}

TEST(HttpModelsTest, RequestCarriesHeadersInOrderAndBothFlagsFalse)
{
    HttpRequestModel request;
    request.url = "https://bank.example/login";
    request.method = HttpMethod::post;
    request.body = "user=a&pass=b";
    request.contentType = "application/x-www-form-urlencoded";
    request.bytes = {'Q', 'm'};
    request.headers.set("Cookie", "a=1");
    request.headers.set("Accept", "text/html");
    request.headers.set("Cookie", "a=2"); // keeps its first place
    request.firstFlag = true;             // not carried

    const auto event = request.toEvent();
    EXPECT_EQ(event.fullUrl, request.url);
    EXPECT_EQ(event.httpMethod, fb::CreateHttpCommonRequestHttpMethod::POST);
    EXPECT_EQ(event.content, request.body);
    EXPECT_EQ(event.contentType, request.contentType);
    EXPECT_EQ(event.extraData, request.bytes);
    ASSERT_TRUE(event.httpHeaders);
    // Three calls to set() leave two headers, because the second Cookie replaced the value in its
    // existing slot: index 0 now holds a=2.
    ASSERT_EQ(event.httpHeaders->size(), 2u);
    EXPECT_EQ((*event.httpHeaders)[0].tag, "Cookie");
    EXPECT_EQ((*event.httpHeaders)[0].value, "a=2");
    EXPECT_EQ((*event.httpHeaders)[1].tag, "Accept");
    EXPECT_FALSE(event.followRedirect);
    EXPECT_FALSE(event.useSystemCertificates);
    EXPECT_FALSE(event.userName);
    EXPECT_FALSE(event.cookieIdentifier);

    // The enumerator is called delete_ because delete is a C++ keyword.
    const std::pair<HttpMethod, fb::CreateHttpCommonRequestHttpMethod> methods[] = {
        {HttpMethod::get, fb::CreateHttpCommonRequestHttpMethod::GET},
        {HttpMethod::post, fb::CreateHttpCommonRequestHttpMethod::POST},
        {HttpMethod::put, fb::CreateHttpCommonRequestHttpMethod::PUT},
        {HttpMethod::delete_, fb::CreateHttpCommonRequestHttpMethod::DELETE}};
    for (const auto& [method, wire] : methods)
        EXPECT_EQ(toEventParam(method), wire);
}

TEST(HttpModelsTest, ResponseKeepsStatusCodeBodyAndHeaders)
{
    fb::CreateHttpCommonRequestResultEventT event;
    event.status = fb::CreateHttpCommonRequestStatus::serverNotReachable;
    event.httpStatus = 302;
    event.responseContent = std::vector<uint8_t>{'o', 'k'};
    // The second header has no name. It still counts towards the size, and the lookups by name
    // below have to get past it.
    event.responseHeaders = std::vector<fb::HttpHeaderT>{{"location", "https://x/cb"}, {std::nullopt, "v"}};
    const auto response = HttpResponseModel::fromEvent(event);
    // The transport status and the HTTP code are carried independently: 302 is kept even though
    // the status says the server was not reached.
    EXPECT_EQ(response.status, HttpResponseStatus::serverNotRechable);
    EXPECT_EQ(response.code, 302);
    EXPECT_EQ(response.body, event.responseContent);
    ASSERT_TRUE(response.headers);
    EXPECT_EQ(response.headers->size(), 2u);
    // The event spells the name in lower case, so the lookup has to ignore case.
    EXPECT_EQ(response.header("Location"), "https://x/cb");
    EXPECT_FALSE(response.header("set-cookie"));

    // A missing header list stays missing and does not turn into an empty one.
    event.responseHeaders.reset();
    EXPECT_FALSE(HttpResponseModel::fromEvent(event).headers);

    // The position in this array is the expected numeric value of the model's status, for example
    // sslHandshakeFailed at index 2 must convert to 2. A new status needs an entry here and a
    // higher loop bound below.
    const fb::CreateHttpCommonRequestStatus statuses[] = {
        fb::CreateHttpCommonRequestStatus::success, fb::CreateHttpCommonRequestStatus::serverNotReachable,
        fb::CreateHttpCommonRequestStatus::sslHandshakeFailed, fb::CreateHttpCommonRequestStatus::failed,
        fb::CreateHttpCommonRequestStatus::timeout};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<int>(httpResponseStatusFromEventParam(statuses[i])), i);
    EXPECT_EQ(toString(HttpResponseStatus::timeout), "HttpResponseStatus.timeout");
}

} // namespace
