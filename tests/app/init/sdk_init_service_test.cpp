/*
 * Checks how SdkInitService turns bundled files and configuration into start data, and what its
 * start and restart hand to the SDK repository. The preparation tests go through the fixture's
 * prepare, which builds a service over a small archive and reduces the outcome to "ok" or an error
 * text. The start and restart tests build the service themselves and drive its tasks with run on
 * the manual clock, against the fake repository. The configuration lives in the fixture, and tests
 * change it before, and in one case after, the service is built.
 */
#include "app/init/sdk_init_service.h"
#include "asset_bundler/archive_errors.h"
#include "bloc/manual_clock.h"
#include "fake_sdk.h"
#include "support/asset_archive_fixture.h"

#include <gtest/gtest.h>

using namespace app;
using namespace app_init_test;
using namespace std::chrono_literals;

namespace {

// The last folder matches the server name "first" set in the fixture. The closing slash is needed
// because file names are appended directly.
const std::string kFolder = "assets/wum_sdk_config/first/";

// Gives an empty optional when the task threw or had not finished after the clock's one second. If
// error is given, it receives the text of a common::Exception or common::Error, and is left
// untouched on success.
template <class T>
std::optional<T> run(bloc::ManualClock& clock, QCoro::Task<T> task, std::string* error = nullptr)
{
    std::optional<T> result;
    // The coroutine reaches its captures through the lambda object, so the lambda must be a named
    // local that outlives the run. Calling a temporary lambda would leave the captures dangling
    // once it suspends.
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (const common::Exception& e) {
            if (error)
                *error = e.toString();
        } catch (const common::Error& e) {
            if (error)
                *error = e.toString();
        }
    };
    // A QCoro task starts running when it is created, so it is already waiting on the clock when
    // the next line moves it. One second is well beyond the fake's 10 ms latency.
    auto running = runner();
    clock.advance(1s);
    return result;
}

// GoogleTest builds a new fixture for each test, so changes to the configuration do not carry
// over.
class SdkInitServiceTest : public ::testing::Test
{
protected:
    // The Windows minor version 9 differs from the plain minor version 1, so the restart test can
    // tell which of them was passed on.
    SdkInitServiceTest()
    {
        features.servers.push_back(Server{});
        features.servers.back().name = "first";
        features.servers.back().tenants = {"bank"};
        version.majorVersion = 3;
        version.minorVersion = 1;
        version.buildNumber = 42;
        version.locale = "de_CH";
        version.windowsAppName = "CorvaneDesktop";
        version.windowsMinorVersion = 9;
    }

    // With false the archive has sdk_config.jwt in place of sdk_config.xml, not beside it. The
    // content is the same, so only the file's name decides whether a read succeeds.
    test_support::Files files(bool zelmor = true) const
    {
        return {{kFolder + "zelmor_config.json", "{version}"},
                {kFolder + (zelmor ? "sdk_config.xml" : "sdk_config.jwt"), "<sdk/>"},
                {kFolder + "zr_config.json", "{zr}"},
                {kFolder + "rux_trusted_certs.pem", "RUX"},
                {kFolder + "iam_trusted_certs.pem", "IAM"},
                {kFolder + "vistral_service_certs.pem", "VISTRAL"}};
    }

    // On failure the model is left as it was. Output printed during preparation is captured and
    // discarded to keep the test log readable.
    std::string prepare(const test_support::Files& archive, sdk_handler::ZrSdkInitModel* model = nullptr)
    {
        // Bundler, storage and service live only for this call, each declared after the one it is
        // built on, so they are destroyed in the reverse order. The caller gets its own copy of
        // the model.
        asset_bundler::Bundler bundler(test_support::archiveOf(archive), test_support::testKey());
        const StorageService storage(bundler);
        SdkInitService service(repo, storage, features, zr, version);
        testing::internal::CaptureStdout();
        std::string outcome = "ok";
        try {
            const auto prepared = service.prepareStartData();
            if (model)
                *model = prepared;
        } catch (const common::Exception& error) {
            outcome = error.toString();
        }
        (void)testing::internal::GetCapturedStdout();
        return outcome;
    }

    // Must stay above repo: members are built in declaration order and destroyed in reverse, and
    // repo holds a reference to this clock.
    bloc::ManualClock clock;
    FakeSdkRepo repo{clock};
    FeatureConfig features;
    ZrConfig zr;
    AppVersionConfig version;
};

std::string text(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

TEST_F(SdkInitServiceTest, StartFilesFollowTheBackEndAndTheFlags)
{
    struct Case
    {
        const char* name;
        std::string backend;
        bool rux, token, vistral;
        std::string sdkConfig, ruxCerts, iamCerts, vistralCerts;
    };
    const std::vector<Case> cases = {
        {"zelmor, no flags", "zelmor", false, false, false, "<sdk/>", "<none>", "<none>", "<none>"},
        {"zelmor, all flags", "zelmor", true, true, true, "<sdk/>", "RUX", "IAM", "VISTRAL"},
        {"quorrin reads the jwt", "quorrin", false, false, true, "<sdk/>", "<none>", "<none>", "VISTRAL"},
    };
    for (const auto& c : cases) {
        zr.ovtServerBackend = c.backend;
        zr.useRux = c.rux;
        zr.useTokenBasedLogin = c.token;
        zr.useVistral = c.vistral;
        // A fresh model per case, so certificates from the case before cannot linger.
        sdk_handler::ZrSdkInitModel model;
        ASSERT_EQ(prepare(files(c.backend == "zelmor"), &model), "ok") << c.name;
        EXPECT_EQ(model.appVersionJson, "{version}") << c.name;
        EXPECT_EQ(model.zrConfig, "{zr}") << c.name;
        EXPECT_EQ(std::string(model.sdkConfig.begin(), model.sdkConfig.end()), c.sdkConfig) << c.name;
        EXPECT_EQ(text(model.ruxTrustedCertificates), c.ruxCerts) << c.name;
        EXPECT_EQ(text(model.iamTrustedCertificates), c.iamCerts) << c.name;
        EXPECT_EQ(text(model.vistralServiceCertificates), c.vistralCerts) << c.name;
    }
}

// With all flags on, the RUX and VISTRAL certificates may be absent and simply stay unset, while
// an absent IAM certificate file is an error.
TEST_F(SdkInitServiceTest, RequiredFilesMustBeThereOptionalCertificatesMayNot)
{
    zr.ovtServerBackend = "zelmor";
    zr.useRux = true;
    zr.useVistral = true;
    zr.useTokenBasedLogin = true;
    auto archive = files();
    archive.erase(kFolder + "rux_trusted_certs.pem");
    archive.erase(kFolder + "vistral_service_certs.pem");
    sdk_handler::ZrSdkInitModel model;
    EXPECT_EQ(prepare(archive, &model), "ok");
    EXPECT_FALSE(model.ruxTrustedCertificates);
    EXPECT_FALSE(model.vistralServiceCertificates);

    // One file is removed at a time from an otherwise complete archive, so a failure can only come
    // from that file. The xml counts as required because the back end is "zelmor".
    for (const char* required : {"zelmor_config.json", "sdk_config.xml", "zr_config.json", "iam_trusted_certs.pem"}) {
        auto missing = files();
        missing.erase(kFolder + required);
        EXPECT_NE(prepare(missing), "ok") << required;
    }
}

TEST_F(SdkInitServiceTest, StartAndRestartGiveNoResultWhenTheSdkFails)
{
    zr.ovtServerBackend = "zelmor";
    asset_bundler::Bundler bundler(test_support::archiveOf(files()), test_support::testKey());
    const StorageService storage(bundler);
    SdkInitService service(repo, storage, features, zr, version);

    repo.startAnswer.reset();
    // The outer optional comes from run and says the task finished; the inner one is the service's
    // own answer, here none. std::in_place builds a filled outer with an empty inner. A task that
    // threw would leave the outer empty and not compare equal.
    const std::optional<std::optional<sdk_handler::SdkInitResponseModel>> finishedWithoutResult{std::in_place};
    EXPECT_EQ(run(clock, service.initSdk()), finishedWithoutResult);
    EXPECT_EQ(run(clock, service.restartSdk()), finishedWithoutResult);

    // The same service is used again, so this also shows that an earlier failure does not block a
    // later start.
    repo.startAnswer = sdk_handler::SdkInitResponseModel{sdk_handler::AuthState::loginRequired, {{"u1", "bank"}}};
    const auto started = run(clock, service.initSdk());
    ASSERT_TRUE(started && *started);
    EXPECT_EQ(**started, *repo.startAnswer);
    ASSERT_TRUE(repo.initModel);
    EXPECT_EQ(repo.initModel->zrConfig, "{zr}");

    const auto restarted = run(clock, service.restartSdk());
    ASSERT_TRUE(restarted && *restarted);
    // the Windows name and minor version take the place of the others
    EXPECT_EQ(repo.restartArguments, (std::vector<std::string>{"CorvaneDesktop", "de_CH", "3", "9", "42"}));
}

// Missing configuration raises out of the task, unlike a failing SDK, which ends in an empty
// result.
TEST_F(SdkInitServiceTest, RestartNeedsTheWindowsNameAndMinorVersion)
{
    asset_bundler::Bundler bundler(test_support::archiveOf(files()), test_support::testKey());
    const StorageService storage(bundler);
    SdkInitService service(repo, storage, features, zr, version);
    repo.startAnswer = sdk_handler::SdkInitResponseModel{};

    // Changed after the service was built: the expected error holds only if the service sees the
    // fixture's current version data and not an earlier copy.
    version.windowsAppName.reset();
    std::string error;
    EXPECT_FALSE(run(clock, service.restartSdk(), &error));
    EXPECT_EQ(error, "Bad state: \"windowsAppName\" is missing from zelmor_config.json");
    // Restored so that the minor version is the only thing missing in the second attempt.
    version.windowsAppName = "CorvaneDesktop";
    version.windowsMinorVersion.reset();
    EXPECT_FALSE(run(clock, service.restartSdk(), &error));
    EXPECT_EQ(error, "Bad state: \"windowsMinorVersion\" is missing from zelmor_config.json");
    EXPECT_TRUE(repo.restartArguments.empty()); // the SDK was never asked
}

} // namespace
