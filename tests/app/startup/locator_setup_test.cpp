/*
 * Runs registerServices with different configurations and checks which services the locator then
 * holds, which of them are shared, and how a start that fails is reported. The fixture owns the
 * storage and the configuration objects, and registered() refills the configuration for each case.
 * A silent wrapper replaces the SDK except in the test that has no library to load. The tests at
 * the end use no fixture and deal with runApplication, the failure texts and the log filter, which
 * touch state of the whole process.
 */
#include "app/startup/locator_setup.h"
#include "app/startup/start_up.h"

#include "app/generated/l10n.h"
#include "app/generated/qt/qs.h"
#include "common/errors.h"

#include "app/core/config/idp_config_model.h"
#include "app/init/app_init_bloc.h"
#include "app/init/fake_sdk.h"
#include "app/init/sdk_init_service.h"
#include "authentication/use_cases.h"
#include "authentication_domain/use_cases.h"
#include "device_name/device_name_service.h"
#include "sdk_handler/listeners/auth_event_listener.h"
#include "native_loader/loader.h"
#include "support/asset_archive_fixture.h"
#include "support/start_up_run.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include "support/core_application.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace app;

namespace {

// The tests fill this by position, so the order of the fields matters: {"zelmor", false, true}
// means no token but a device name. A new field belongs at the end, where the existing rows keep
// their meaning.
struct Configured
{
    std::string backend = "zelmor";
    bool token = false;
    bool setDeviceName = false;
    std::optional<std::string> tarselUrl;
    bool tarselConfig = false;
};

class LocatorSetupTest : public ::testing::Test
{
protected:
    // The archive holds a single asset, whose folder srv has the same name as the server set up in
    // registered(). The application object is needed because QCoro::waitFor runs a Qt event loop.
    LocatorSetupTest()
        : bundler(test_support::archiveOf({{"assets/wum_sdk_config/srv/idp_config.json", R"({"tenantId": "bank"})"}}),
                  test_support::testKey())
        , storage(bundler)
    {
        test_support::coreApplication();
    }

    // Starts from fresh configuration structs on each call, so a case inherits nothing from the
    // one before. The wrapper is a fake that ignores both of its path arguments, so no SDK library
    // is needed.
    std::unique_ptr<ServiceLocator> registered(const Configured& setup)
    {
        features = FeatureConfig{};
        features.servers.push_back(Server{});
        features.servers.back().name = "srv";
        // Two tenants, so that the branded flow test can show which one is put into the address:
        // the first.
        features.servers.back().tenants = {"bank", "other"};
        if (setup.setDeviceName)
            features.setDeviceName = true;
        if (setup.tarselConfig) {
            // The configuration can exist while its address is still empty; these are two separate
            // cases in the branded flow test.
            features.tarselConfig.emplace();
            features.tarselConfig->tarselUrl = setup.tarselUrl;
        }
        zr = ZrConfig{};
        zr.ovtServerBackend = setup.backend;
        zr.useTokenBasedLogin = setup.token;

        StartUpOptions options;
        options.keepDisplayOn = [this] { ++displayRequests; };
        options.wrapperInit = [](QString, QString) -> QCoro::Task<std::unique_ptr<sdk_wrapper::api::ZrWrapperApi>> {
            co_return std::make_unique<app_init_test::SilentWrapper>();
        };
        auto locator = std::make_unique<ServiceLocator>();
        // Blocks until the registration coroutine has finished, so the local options outlive it.
        QCoro::waitFor(registerServices(*locator, StartUpConfiguration{storage, features, zr, version}, options));
        return locator;
    }

    // Must stay declared before storage, which is constructed from it; members are built in order
    // of declaration.
    asset_bundler::Bundler bundler;
    StorageService storage;
    FeatureConfig features;
    ZrConfig zr;
    AppVersionConfig version;
    // Not reset by registered(), so it adds up over all the cases of a test.
    int displayRequests = 0;
};

// Without the SDK library the start ends at once with the loader's message, instead of
// leaving the caller waiting.
TEST_F(LocatorSetupTest, WithoutTheSdkLibraryTheStartFailsWithTheLoadersMessage)
{
    // The folder exists but is empty, so the failure comes from the missing library and not from a
    // missing folder.
    const QTemporaryDir empty; // no library in it
    ASSERT_TRUE(empty.isValid());
    StartUpOptions options;
    // The path is copied into the lambda as a string, so the call does not depend on the lifetime
    // of a temporary.
    options.wrapperInit = [folder = empty.path().toStdString()](QString local, QString logs) {
        return sdk_wrapper::api::ZrWrapperApi::init(std::move(local), std::move(logs), {folder, nullptr});
    };
    features = FeatureConfig{};
    features.servers.push_back(Server{});
    ServiceLocator locator;
    const std::string failure = test_support::startUpFailure(
        registerServices(locator, StartUpConfiguration{storage, features, zr, version}, options));
    EXPECT_NE(failure.find(native_loader::kLibraryFileName), std::string::npos) << failure;
    EXPECT_FALSE(locator.isRegistered<sdk_handler::SdkHandlerRepo>());
}

TEST_F(LocatorSetupTest, RegistrationsFollowTheBackEndAndTheFlags)
{
    struct Case
    {
        const char* name;
        Configured setup;
        // Expected groups of services. At most one of pin, token and quorrin is true in a row,
        // while deviceName follows its own flag with either back end.
        bool pin, token, quorrin, deviceName;
    };
    const std::vector<Case> cases = {
        {"zelmor PIN", {"zelmor"}, true, false, false, false},
        {"zelmor token", {"zelmor", true}, false, true, false, false},
        {"zelmor with device name", {"zelmor", false, true}, true, false, false, true},
        {"quorrin", {"quorrin", false, true}, false, false, true, true},
        {"unknown back end", {"Zelmor"}, false, false, false, false}, // compared exactly
    };
    for (const auto& c : cases) {
        const auto locator = registered(c.setup);
        EXPECT_EQ(locator->isRegistered<authentication::LoginWithPin>(), c.pin) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication::ActivateWithPinFlowCode>(), c.pin) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication::ActivateWithActivationCode>(), c.pin) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication::AddUserAndActivateWithActivationCode>(), c.pin) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication::LoginWithToken>(), c.token) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication::ActivateWithToken>(), c.token) << c.name;
        // Logout and ChangePin do not depend on the way of logging in, so they are expected for
        // both the PIN and the token row.
        const bool zelmor = c.pin || c.token;
        EXPECT_EQ(locator->isRegistered<authentication::Logout>(), zelmor) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication::ChangePin>(), zelmor) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication_domain::Login>(), c.quorrin) << c.name;
        EXPECT_EQ(locator->isRegistered<authentication_domain::OvtClientData>(), c.quorrin) << c.name;
        EXPECT_EQ(locator->isRegistered<IdpConfigModel>(), c.quorrin) << c.name;
        EXPECT_EQ(locator->isRegistered<device_name::DeviceNameService>(), c.deviceName) << c.name;
        // These three are expected in each row, even for the unknown back end, which gets no login
        // use cases at all.
        EXPECT_TRUE(locator->isRegistered<sdk_handler::AuthEventListener>()) << c.name;
        EXPECT_TRUE(locator->isRegistered<SdkInitService>()) << c.name;
        EXPECT_TRUE(locator->isRegistered<sdk_handler::SdkHandlerRepo>()) << c.name;
    }
    // One request per registration: five rows must give exactly five.
    EXPECT_EQ(displayRequests, static_cast<int>(cases.size()));
}

TEST_F(LocatorSetupTest, FactoriesGiveNewObjectsAndUseCasesShareTheirRepository)
{
    const auto locator = registered({"zelmor"});
    const auto first = locator->get<AppInitBloc>();
    // Both objects are held at the same time, so different addresses prove different objects and
    // not memory used again.
    const auto second = locator->get<AppInitBloc>();
    EXPECT_NE(first, second);
    EXPECT_NE(locator->get<authentication::LoginWithPin>(), locator->get<authentication::LoginWithPin>());
    EXPECT_EQ(locator->get<authentication::AuthRepository>(), locator->get<authentication::AuthRepository>());
    // Creating the bloc and attaching its listener must not start the SDK by itself.
    EXPECT_TRUE(std::holds_alternative<AppSdkNotInitialized>(first->state()));
    // both attach the one listener; the handle keeps it once
    EXPECT_TRUE(locator->get<sdk_handler::CorvaneApi>()->hasListener(*locator->get<sdk_handler::AuthEventListener>()));
}

TEST_F(LocatorSetupTest, IdentityServerConfigurationIsReadInTheBackground)
{
    const auto locator = registered({"quorrin"});
    // The model is requested asynchronously, so the test waits for the file to be read and parsed
    // before it looks at the tenant.
    const auto idp = QCoro::waitFor(locator->getAsync<IdpConfigModel>());
    EXPECT_EQ(idp->tenantId, "bank");
}

TEST_F(LocatorSetupTest, BrandedFlowIsRegisteredOnlyWithItsAddress)
{
    struct Case
    {
        const char* name;
        Configured setup;
        std::optional<std::string> expected;
    };
    // An expected nullopt means that nothing is registered, not that the address is empty. In the
    // "tenant twice" row both placeholders become bank, in the path as well as in the query, and
    // an address without a placeholder is kept as it is.
    const std::vector<Case> cases = {
        {"no branded flow", {"zelmor"}, std::nullopt},
        {"no address", {"zelmor", false, false, std::nullopt, true}, std::nullopt},
        {"tenant twice", {"zelmor", false, false, "https://b.example/{tenant}/start?t={tenant}", true},
         "https://b.example/bank/start?t=bank"},
        {"no placeholder", {"zelmor", false, false, "https://b.example/start", true}, "https://b.example/start"},
        {"quorrin ignores it", {"quorrin", false, false, "https://b.example/{tenant}", true}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto locator = registered(c.setup);
        // Stops the test on a mismatch, so get() is not asked for a type that was never
        // registered.
        ASSERT_EQ(locator->isRegistered<TarselStartAddress>(), c.expected.has_value()) << c.name;
        if (c.expected)
            EXPECT_EQ(locator->get<TarselStartAddress>()->url, *c.expected) << c.name;
    }
}

} // namespace

namespace {

TEST(StartUpTest, AFailedStartUpSaysWhyAndEndsWithAnError)
{
    test_support::coreApplication();
    ServiceLocator locator;
    StartUpOptions options;
    // No such folder exists, so the start fails when it needs its assets, before the root widget
    // is built.
    options.assetRoot = "/nonexistent/corvane";
    bool rootBuilt = false;
    // The capture has to begin before the run, since the reason is printed to stderr while
    // runApplication is still working.
    testing::internal::CaptureStderr();
    const int code = runApplication(
        options,
        [&](ServiceLocator&) {
            rootBuilt = true;
            return std::unique_ptr<QWidget>();
        },
        locator);
    const std::string printed = testing::internal::GetCapturedStderr();
    // Puts Qt's default message handler back, so that one installed during the run does not affect
    // later tests.
    qInstallMessageHandler(nullptr);

    EXPECT_EQ(code, 1);
    EXPECT_FALSE(rootBuilt);
    EXPECT_NE(printed.find("The application could not start: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("/nonexistent/corvane"), std::string::npos) << printed; // the reason names the file
    EXPECT_FALSE(locator.isRegistered<StorageService>()); // later steps were not made
}

// The box of a failed start-up speaks the interface language (or the system's, before one
// is chosen), its button too (Qt's own text), and shows no error text: that goes to the log.
TEST(StartUpTest, TheFailureBoxShowsASentenceAndNoErrorText)
{
    // The message names a configuration key and a file, which is the kind of detail that must stay
    // out of the box.
    const auto error = std::make_exception_ptr(common::StateError("\"windowsAppName\" is missing from zelmor_config.json"));
    const StartUpFailureTexts texts = startUpFailureTexts(error);
    EXPECT_EQ(texts.title, QS::current().activationMessages_labelError());
    EXPECT_EQ(texts.text, QS::current().loginError_errorOccurredContactSupport());
    EXPECT_TRUE(texts.detail.isEmpty()) << texts.detail.toStdString();
    struct Case
    {
        const char* language;
        const char* close; // the box's button, Qt's own text
    };
    // Loading a language changes the process-wide current texts. English comes last, so it is the
    // language that remains for tests that follow.
    for (const Case& c : {Case{"de", "Schließen"}, Case{"fr", "Fermer"}, Case{"it", "Chiudi"}, Case{"en", "Close"}}) {
        S::load(Locale{c.language, std::nullopt, std::nullopt});
        const StartUpFailureTexts again = startUpFailureTexts(error);
        EXPECT_EQ(again.text, QS::current().loginError_errorOccurredContactSupport()) << c.language;
        // The first texts may already be English, so only the other three languages must differ
        // from them. The string_view makes this a comparison of characters instead of pointers.
        if (std::string_view(c.language) != "en")
            EXPECT_NE(again.text, texts.text) << c.language;
        // Looks up Qt's own translation, which shows that loading a language also switches the
        // texts that Qt supplies.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Close").toStdString(), c.close) << c.language;
    }
}

TEST(StartUpTest, DebugPrintsAreDroppedButWarningsStay)
{
    // The threshold is info, so debug lines of this category are off until a filter rule turns
    // them on.
    static const QLoggingCategory ours("corvane.test", QtInfoMsg); // as every category of ours
    silenceDebugPrint();
    testing::internal::CaptureStderr();
    qDebug("a plain debug line");
    qCDebug(ours, "a quiet line of ours");
    qWarning("a warning line");
    // The pattern matches corvane.test but not Qt's default category, which plain qDebug uses.
    // That is why only the second of the next two lines may appear.
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.*.debug=true"));
    qDebug("a plain debug line, asked for"); // without a category: never
    qCDebug(ours, "a line of ours, asked for");
    // Filter rules apply to the whole process, so they are taken back before another test logs.
    QLoggingCategory::setFilterRules(QString());
    const std::string printed = testing::internal::GetCapturedStderr();
    qInstallMessageHandler(nullptr);
    // One search covers both plain lines, the one before the rule and the one after it, because
    // they share these words.
    EXPECT_EQ(printed.find("plain debug"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("quiet line"), std::string::npos) << printed;
    EXPECT_NE(printed.find("a warning line"), std::string::npos);
    EXPECT_NE(printed.find("a line of ours, asked for"), std::string::npos) << printed;
}

} // namespace
