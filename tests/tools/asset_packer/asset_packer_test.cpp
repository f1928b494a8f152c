/*
 * Checks the asset packer in three stages: gathering files from folders into named entries,
 * building an archive from such entries, and reading a key written in hexadecimal. The gathering
 * tests write small files below a temporary root and pass its subfolders to collectFiles, each
 * with a name prefix. The archive test needs no files on disk: it builds from entries in memory
 * and reads the result back through the bundler with the test key.
 */
#include "asset_bundler/bundler.h"
#include "support/asset_archive_fixture.h"
#include "tools/asset_packer/asset_packer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using asset_packer::PackError;
using testing::ElementsAre;

namespace {

// A fresh folder below the system's temporary folder, removed with the fixture.
class AssetPackerTest : public testing::Test
{
protected:
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    AssetPackerTest()
        : m_root(std::filesystem::temp_directory_path()
                 / ("asset_packer_test_" + std::to_string(::getpid()) + "_"
                    + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // A killed run may have left a folder of the same name; write() creates the root again
        // when first needed.
        std::filesystem::remove_all(m_root);
    }
    ~AssetPackerTest() override { std::filesystem::remove_all(m_root); }

    void write(const std::string& relative, const std::string& content)
    {
        const auto path = m_root / relative;
        // An ofstream creates no missing folders, so they must exist before it opens the file.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    std::filesystem::path m_root;
};

std::vector<std::string> namesOf(const std::vector<asset_packer::FileEntry>& files)
{
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.name);
    return names;
}

} // namespace

TEST_F(AssetPackerTest, FilesAreNamedByPrefixAndPathInNameOrder)
{
    // Written b before a, so that creation order cannot pass for name order.
    write("pictures/commons/b.svg", "b");
    write("pictures/commons/a.svg", "a");
    // A dot hides a whole folder here and a single file in the next line; neither may show up in
    // the result.
    write("pictures/.hidden/x.svg", "x");
    write("pictures/commons/.swap", "x");
    write("config/feature_config.json", "{}");
    write("config/demo/zr_config.json", "{}");

    const auto files = asset_packer::collectFiles(
        {{m_root / "pictures", "assets"}, {m_root / "config", "assets/wum_sdk_config"}});

    EXPECT_THAT(namesOf(files), ElementsAre("assets/commons/a.svg", "assets/commons/b.svg",
                                            "assets/wum_sdk_config/demo/zr_config.json",
                                            "assets/wum_sdk_config/feature_config.json"));
    EXPECT_EQ(files[0].content, test_support::bytesOf("a"));
}

TEST_F(AssetPackerTest, RefusesTwoFilesForOneEntryAndMissingFolders)
{
    // With the same prefix, both files would become x/app_config.json.
    write("shared/app_config.json", "{}");
    write("variant/app_config.json", "{}");
    EXPECT_THROW((void)asset_packer::collectFiles({{m_root / "shared", "x"}, {m_root / "variant", "x"}}), PackError);
    EXPECT_THROW((void)asset_packer::collectFiles({{m_root / "absent", "x"}}), PackError);
}

TEST_F(AssetPackerTest, ArchiveHoldsFolderEntriesAndIsReproducible)
{
    const test_support::Files files{{"assets/commons/a.svg", "a"}, {"assets/wum_sdk_config/x.json", "{}"}};
    const auto archive = test_support::archiveOf(files);
    EXPECT_EQ(archive, test_support::archiveOf(files));

    asset_bundler::Bundler bundler(archive, test_support::testKey());
    std::vector<std::string> names;
    for (const auto& entry : bundler.archive().entries())
        names.push_back(entry.name);
    // Two files give five entries: each parent folder appears once, ahead of what it holds.
    EXPECT_THAT(names, ElementsAre("assets/", "assets/commons/", "assets/commons/a.svg", "assets/wum_sdk_config/",
                                   "assets/wum_sdk_config/x.json"));
}

TEST(AssetPackerHexTest, ReadsExactly32HexadecimalDigits)
{
    // 32 digits make 16 bytes; the closing "4F" becomes 0x4f, so capitals count as digits too.
    const auto bytes = asset_packer::bytesFromHex("5a3c0e71b2d94f68a1173be5c0208d4F");
    EXPECT_EQ(bytes[0], 0x5a);
    EXPECT_EQ(bytes[15], 0x4f);
    // Among these are 31 digits, 32 characters ending in a "g", and 34 digits.
    for (const std::string bad : {"", "5a3c", "5a3c0e71b2d94f68a1173be5c0208d4", "5a3c0e71b2d94f68a1173be5c0208d4g",
                                  "5a3c0e71b2d94f68a1173be5c0208d4f00"})
        EXPECT_THROW((void)asset_packer::bytesFromHex(bad), PackError) << bad;
}
