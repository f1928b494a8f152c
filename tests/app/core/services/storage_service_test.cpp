/*
 * Checks how asset names are turned into archive entries and how failures to find or open them are
 * reported. The fixture tests read through a service built on an in-memory archive, then look at
 * the same bundler to see what was cached. Configuration reads put a fixed folder in front of the
 * name, while picture reads take the full entry name. The last test works on real files in a
 * temporary directory, because it exercises the static opening call.
 */
#include "app/core/services/storage_service.h"

#include "asset_bundler/archive_errors.h"
#include "support/asset_archive_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using app::StorageService;
using asset_bundler::FileSystemException;
using test_support::archiveOf;
using test_support::testKey;

namespace {

class StorageServiceTest : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so the picture cache starts empty every time.
    asset_bundler::Bundler m_bundler{archiveOf({
                                         {"assets/wum_sdk_config/app_config.json", "{}"},
                                         {"assets/wum_sdk_config/demo/zr_config.json", "{\"a\": 1}"},
                                         {"assets/wum_sdk_config/umlaut.txt", "\xC3\xBC"},
                                         {"assets/commons/back_button.svg", "<svg/>"},
                                     }),
                                     testKey()};
    // Must stay declared after m_bundler: members are initialised in declaration order, and this
    // one is built from it.
    StorageService m_storage{m_bundler};
};

} // namespace

TEST_F(StorageServiceTest, ConfigurationPathsAreBelowTheConfigFolder)
{
    EXPECT_EQ(m_storage.readAssetAsString("app_config.json"), "{}");
    EXPECT_EQ(m_storage.readAssetAsString("demo/zr_config.json"), "{\"a\": 1}");
    EXPECT_EQ(*m_storage.readAssetAsBytes("app_config.json"), test_support::bytesOf("{}"));
    // reads for the configuration do not fill the picture cache
    EXPECT_EQ(m_bundler.fromCache("assets/wum_sdk_config/app_config.json"), nullptr);

    // Names must match exactly: a leading slash, other letter case, a backslash or a bare folder
    // name is not normalised into a match.
    for (const std::string path : {"/app_config.json", "App_config.json", "demo\\zr_config.json", "demo"})
        EXPECT_THROW((void)m_storage.readAssetAsString(path), FileSystemException) << path;
}

TEST_F(StorageServiceTest, AMissingFileIsReportedByItsFullEntryName)
{
    testing::internal::CaptureStdout();
    EXPECT_THROW((void)m_storage.readAssetAsString("demo/idp_config.json"), FileSystemException);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File not found: assets/wum_sdk_config/demo/idp_config.json\n");
}

TEST_F(StorageServiceTest, TextIsTheBytesAsTheyAre)
{
    EXPECT_EQ(m_storage.readAssetAsString("umlaut.txt").size(), 2u); // the two UTF-8 bytes of a u-umlaut
}

TEST_F(StorageServiceTest, PicturesAreReadByTheirFullNameAndCached)
{
    EXPECT_EQ(m_storage.getAssestFromBundle("assets/commons/back_button.svg"), "<svg/>");
    EXPECT_NE(m_bundler.fromCache("assets/commons/back_button.svg"), nullptr);
    // No folder is added here, so the name misses although the entry exists below "assets/".
    EXPECT_THROW((void)m_storage.getAssestFromBundle("commons/back_button.svg"), FileSystemException);
}

TEST(StorageServiceOpeningTest, AnArchiveThatCannotBeOpenedIsNamed)
{
    const auto root = std::filesystem::temp_directory_path() / ("storage_service_test_" + std::to_string(::getpid()));
    // Process ids are reused, so a directory left by an earlier run could otherwise supply the
    // archive that must be missing.
    std::filesystem::remove_all(root);

    try {
        StorageService::initializeAssetsBundle(root);
        ADD_FAILURE() << "a missing archive opened";
    } catch (const FileSystemException& error) {
        EXPECT_EQ(error.path(), (root / "assets/localize").string());
    }

    std::filesystem::create_directories(root / "assets");
    // 33 is 2 * 16 + 1, one byte past a whole block. The temporary stream closes at the end of
    // this statement, so the bytes are written before the archive is opened.
    std::ofstream(root / "assets/localize", std::ios::binary) << std::string(33, 'x');
    try {
        StorageService::initializeAssetsBundle(root);
        ADD_FAILURE() << "a damaged archive opened";
    } catch (const asset_bundler::ArchiveException& error) {
        EXPECT_EQ(error.file(), (root / "assets/localize").string());
        EXPECT_EQ(error.message(), "Cannot open the asset archive \"" + (root / "assets/localize").string()
                                       + "\": its length 33 is not a multiple of 16");
    }
    EXPECT_FALSE(asset_bundler::Bundler::isOpen());
    std::filesystem::remove_all(root);
}
