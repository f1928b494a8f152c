/*
 * Runs the project's own demo files through packing, opening and loading, and checks that they fit
 * together. One test opens the archive the build has written; the others pack the sources of a
 * named mode themselves and open the result with the test key. After loading, the records are
 * compared with each other and with the files of the server's folder, so a mistake in a demo file
 * shows up here before a screen needs the value.
 */
#include "app/core/services/configs_service.h"

#include "support/asset_archive_fixture.h"

#include <gtest/gtest.h>

#include <set>

// The demo configurations under assets/ and the archive the build makes of them.

using app::ConfigsService;
using app::StorageService;

namespace {

// Every picture the screens name.
const char* const kPictures[] = {
    "assets/commons/account.svg",
    "assets/commons/back_button.svg",
    "assets/commons/close_square.svg",
    "assets/commons/decline_icon.svg",
    "assets/commons/eye.svg",
    "assets/commons/hide.svg",
    "assets/commons/icon_edit.svg",
    "assets/commons/logout.svg",
    "assets/commons/plus.svg",
    "assets/commons/setting.svg",
    "assets/commons/splash_image.svg",
    "assets/commons/success_icon.svg",
    "assets/commons/trust_icon.svg",
    "assets/commons/trust_icon_fr.svg",
    "assets/commons/trust_icon_it.svg",
    "assets/commons/trusted_alert_icon.svg",
    "assets/commons/vorlex_lines.svg",
    "assets/icons/dots_bg.svg",
    "assets/icons/waiting_trans.svg",
    "assets/main_screen/clock_icon.svg",
    "assets/multi_account_screen/cross.svg",
    "assets/settings_screen/change_pin.svg",
    "assets/settings_screen/contact.svg",
    "assets/settings_screen/disclosure.svg",
    "assets/settings_screen/factory.svg",
    "assets/settings_screen/help.svg",
    "assets/settings_screen/legal.svg",
    "assets/settings_screen/licences.svg",
    "assets/settings_screen/settings_warning.svg",
    "assets/settings_screen/term.svg",
    "assets/token_login_screen/card-ico.svg",
    "assets/token_login_screen/card-maestro.svg",
    "assets/token_login_screen/card-visa.svg",
    "assets/token_login_screen/circle-checkbox-full.svg",
    "assets/token_login_screen/circle-checkbox.svg",
    "assets/token_login_screen/device-ico.svg",
    "assets/token_login_screen/letter-ico.svg",
    "assets/token_login_screen/paste-icon.svg",
    "assets/transaction_screen/timeout_icon.svg",
};

// Packs the sources of the named mode and opens the bytes with the same key, so these tests do not
// depend on which mode the build has packed. The caller owns the bundler and keeps it while using
// the storage built on it.
std::unique_ptr<asset_bundler::Bundler> demoArchive(const std::string& configuration)
{
    const auto files = asset_packer::collectFiles(test_support::demoSources(configuration));
    return std::make_unique<asset_bundler::Bundler>(asset_packer::buildArchive(files, test_support::testKey()),
                                                    test_support::testKey());
}

} // namespace

TEST(DemoAssetsTest, TheBuildsArchiveOpensWithTheBuildKeyAndLoads)
{
    const auto archive = test_support::readFile(test_support::buildRoot() / "assets/localize");
    // Stops here with a clear message; otherwise the empty content would go on to the Bundler and
    // fail there with a less helpful error.
    ASSERT_FALSE(archive.empty()) << "the build did not write assets/localize";

    // Uses the key from the build settings and not the test key, so the test fails if the archive
    // was packed with another one.
    asset_bundler::Bundler bundler(archive, asset_bundler::ArchiveKey::fromBuildSettings());
    const StorageService storage(bundler);
    const app::LoadedConfigs configs = ConfigsService::load(storage);
    // Which mode the build packed is not fixed, so the test asks for a known back end and not for
    // a particular one.
    EXPECT_TRUE(configs.zr.backend().has_value());
    // The picture list is kept by hand: a picture newly used by a screen has to be added there to
    // be covered. A missing entry is reported by its path, and the loop goes on to the next.
    for (const char* picture : kPictures)
        EXPECT_NO_THROW((void)storage.getAssestFromBundle(picture)) << picture;
}

TEST(DemoAssetsTest, PinModeOfZelmorWithOneServer)
{
    const auto bundler = demoArchive("zelmor");
    const StorageService storage(*bundler);
    const app::LoadedConfigs configs = ConfigsService::load(storage);

    EXPECT_EQ(configs.zr.backend(), app::ServerBackend::zelmor);
    EXPECT_FALSE(configs.zr.useTokenBasedLogin);
    EXPECT_EQ(configs.feature.servers.size(), 1u);
    EXPECT_EQ(configs.feature.localization.supportedLanguages, (std::vector<std::string>{"en", "de", "fr", "it"}));
    // Support links have no fallback to another language, so each supported language needs its own
    // entry.
    for (const char* language : {"en", "de", "fr", "it"})
        EXPECT_TRUE(configs.feature.supportUrl->forLanguage(language)) << language;
    // The version text needs the Windows minor version, which reading allows to be absent; the
    // call shows that this mode's file has it.
    EXPECT_NO_THROW((void)configs.version.versionText());
    const std::string server = configs.feature.firstServer().name;
    // This path starts at the server's folder, whereas the picture paths above are full entry
    // names beginning with assets/.
    EXPECT_FALSE(storage.readAssetAsString(server + "/sdk_config.xml").empty());
    // Reading keeps colours as unchecked texts, so a misspelled one would pass the loading. The
    // table's field is a pointer to a member, which picks the text belonging to the key from the
    // loaded record.
    for (const auto& key : app::ColorConfig::kKeys)
        EXPECT_NO_THROW((void)app::ColorConfig::argbFromText(configs.colors.*key.field)) << key.name;
}

TEST(DemoAssetsTest, ServerDrivenModeOfQuorrin)
{
    const auto bundler = demoArchive("quorrin");
    const StorageService storage(*bundler);
    const app::LoadedConfigs configs = ConfigsService::load(storage);

    EXPECT_EQ(configs.zr.backend(), app::ServerBackend::quorrin);
    const std::string server = configs.feature.firstServer().name;
    // The tenant stands in two files, idp_config.json and the feature configuration, and this
    // keeps them equal when one is edited.
    EXPECT_EQ(ConfigsService::readIdpConfig(storage, configs.feature).tenantId, configs.feature.firstTenant());
    EXPECT_FALSE(storage.readAssetAsString(server + "/sdk_config.jwt").empty());
    // Checks that the text is a JSON object; the entries in it are not looked at.
    EXPECT_NO_THROW((void)common::config_json::parseObject(storage.readAssetAsString(server + "/headless_v2_config.json")));
}

// A user who tries the modes one after another must not find one mode's users in another:
// the stand-in SDK keeps every mode's users in the data folder its configuration names.
TEST(DemoAssetsTest, EachModeKeepsItsOwnDataAndLogFolders)
{
    // Both sets outlive the loop, because the comparison runs across the modes: insert reports
    // false when an earlier mode has already named the folder.
    std::set<std::string> dataFolders;
    std::set<std::string> logFolders;
    // A new mode has to be added to this list to be compared with the others.
    for (const char* configuration : {"zelmor", "quorrin", "token"}) {
        const auto bundler = demoArchive(configuration);
        const StorageService storage(*bundler);
        const app::LoadedConfigs configs = ConfigsService::load(storage);
        // The folders are optional in the record, so a missing one must end the test before it is
        // dereferenced below.
        ASSERT_TRUE(configs.feature.localStorageDir.has_value()) << configuration;
        ASSERT_TRUE(configs.feature.logsStorageDir.has_value()) << configuration;
        EXPECT_TRUE(dataFolders.insert(*configs.feature.localStorageDir).second) << configuration;
        EXPECT_TRUE(logFolders.insert(*configs.feature.logsStorageDir).second) << configuration;
    }
}
