/*
 * Checks that a Bundler opens an encrypted ZIP archive, finds entries by exact name and fails in a
 * predictable way on bad input. The fixture builds a fresh Bundler over a small archive for each
 * test, so cache contents do not carry over between its tests. The opening tests build their own
 * damaged archives, broken before or after encryption depending on which stage has to reject them.
 * The last test uses the process-wide instance and needs a process in which nothing has opened it
 * yet.
 */
#include "asset_bundler/aes_cbc.h"
#include "asset_bundler/archive_errors.h"
#include "asset_bundler/bundler.h"
#include "support/asset_archive_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using asset_bundler::ArchiveException;
using asset_bundler::Bundler;
using asset_bundler::FileSystemException;
using test_support::archiveOf;
using test_support::bytesOf;
using test_support::testKey;
using testing::HasSubstr;

namespace {

const test_support::Files kFiles{
    {"assets/wum_sdk_config/app_config.json", R"({"welcomeScreen": {}})"},
    {"assets/commons/back_button.svg", "<svg/>"},
    {"assets/settings_screen/help.svg", "<svg><circle r='1'/></svg>"},
};

// Dereferences the pointer, so it needs the result of a successful read; a possible null from
// fromCache is compared directly instead.
std::string textOf(const asset_bundler::SharedBytes& bytes)
{
    return {bytes->begin(), bytes->end()};
}

class BundlerTest : public testing::Test
{
protected:
    // The archive has to be encrypted with the same key that opens it, so this relies on
    // archiveOf() using testKey() when no key is passed.
    Bundler m_bundler{archiveOf(kFiles), testKey()};
};

// Reads `name` and returns what the standard output got; the read must fail with "Asset not found".
std::string missingRead(Bundler& bundler, const std::string& name, bool sync)
{
    // The capture starts before the read because the exception text does not hold the name; only
    // the printed line does. ADD_FAILURE does not leave the function, so the capture is also ended
    // when the asset was found.
    testing::internal::CaptureStdout();
    try {
        (void)(sync ? bundler.readAssetBytesSync(name) : bundler.readAssetBytes(name));
        ADD_FAILURE() << name << " was found";
    } catch (const FileSystemException& error) {
        EXPECT_EQ(error.message(), "Asset not found");
        EXPECT_EQ(error.path(), "");
        EXPECT_EQ(error.toString(), "FileSystemException: Asset not found");
    }
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST_F(BundlerTest, ReadsAFileByItsFullName)
{
    EXPECT_EQ(textOf(m_bundler.readAssetBytesSync("assets/commons/back_button.svg")), "<svg/>");
    EXPECT_EQ(textOf(m_bundler.readAssetBytes("assets/wum_sdk_config/app_config.json")),
              R"({"welcomeScreen": {}})");
}

TEST_F(BundlerTest, NamesMatchOnlyExactly)
{
    // The list holds plain character pointers, so each turn builds a std::string, which the
    // concatenations below need.
    for (const std::string name : {
             "/assets/commons/back_button.svg", // leading slash
             "assets\\commons\\back_button.svg", // backslashes
             "assets/commons/Back_button.svg", // other case
             " assets/commons/back_button.svg", // not trimmed
             "assets/commons/back_button.svg ",
             "commons/back_button.svg", // no folder is put in front
             "assets/commons/", // a folder entry is never returned
             "assets/commons",
             "",
         }) {
        // Both ways of reading must print the name exactly as it was asked for, with its stray
        // blank or slash, and not a normalized form.
        EXPECT_EQ(missingRead(m_bundler, name, true), "File not found: " + name + "\n");
        EXPECT_EQ(missingRead(m_bundler, name, false), "File not found: " + name + "\n");
    }
}

TEST_F(BundlerTest, TheArchiveListsFoldersApartFromFiles)
{
    // The archive does hold "assets/commons/", so the failed read of that name in
    // NamesMatchOnlyExactly shows a folder entry being refused, not one that is absent.
    std::vector<std::string> folders;
    for (const auto& entry : m_bundler.archive().entries()) {
        if (!entry.isFile)
            folders.push_back(entry.name);
    }
    EXPECT_THAT(folders, testing::Contains("assets/commons/"));
}

TEST_F(BundlerTest, SynchronousReadsShareOneCachedBuffer)
{
    const auto first = m_bundler.readAssetBytesSync("assets/commons/back_button.svg");
    EXPECT_EQ(m_bundler.fromCache("assets/commons/back_button.svg"), first);
    const auto second = m_bundler.readAssetBytesSync("assets/commons/back_button.svg");
    EXPECT_EQ(first.get(), second.get()); // the same buffer, not a copy
}

TEST_F(BundlerTest, AsynchronousReadLeavesTheCacheAlone)
{
    // The asynchronous read has to come first: a synchronous one would fill the cache and hide
    // whether this one stores anything.
    const auto read = m_bundler.readAssetBytes("assets/settings_screen/help.svg");
    EXPECT_EQ(m_bundler.fromCache("assets/settings_screen/help.svg"), nullptr);

    const auto cached = m_bundler.readAssetBytesSync("assets/settings_screen/help.svg");
    EXPECT_EQ(m_bundler.fromCache("assets/settings_screen/help.svg"), cached);
    EXPECT_EQ(read.get(), cached.get()); // the entry keeps its content after the first read
}

TEST_F(BundlerTest, AMissingFileChangesNothing)
{
    (void)missingRead(m_bundler, "assets/commons/missing.svg", true);
    // A cached empty buffer would turn a later lookup of the missing name into a hit, so the cache
    // must answer null here.
    EXPECT_EQ(m_bundler.fromCache("assets/commons/missing.svg"), nullptr);
    EXPECT_EQ(textOf(m_bundler.readAssetBytesSync("assets/commons/back_button.svg")), "<svg/>");
}

TEST(BundlerOpeningTest, DamagedArchivesFailWithOneClearError)
{
    const auto good = archiveOf(kFiles);
    auto wrongKey = testKey();
    wrongKey.key[15] ^= 0x80;
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> data;
        asset_bundler::ArchiveKey key;
        const char* reason;
    };
    // Cutting 5 bytes breaks the multiple of 16. Cutting 32 keeps it, so the last block left
    // decrypts to ZIP bytes where padding is expected. The last two cases are encrypted after the
    // damage, so they decrypt properly and it is the ZIP reader that refuses them.
    const std::vector<Case> cases{
        {"empty", {}, testKey(), "it is empty"},
        {"cut short", {good.begin(), good.end() - 5}, testKey(), "is not a multiple of 16"},
        {"whole blocks cut off", {good.begin(), good.end() - 32}, testKey(), "invalid padding"},
        {"wrong key", good, wrongKey, "invalid padding"},
        {"not a ZIP archive", asset_bundler::aesEncrypt(bytesOf("PK but not a ZIP archive"), testKey()),
         testKey(), "the decrypted data is not a ZIP archive"},
        {"ZIP without its central directory",
         [] {
             // A ZIP file ends with its central directory, so the first half keeps local headers
             // but loses the index needed to open it.
             auto zip = test_support::zipOf(kFiles);
             zip.resize(zip.size() / 2);
             return asset_bundler::aesEncrypt(zip, testKey());
         }(),
         testKey(), "the decrypted data is not a ZIP archive"},
    };
    for (const Case& c : cases) {
        try {
            Bundler bundler(c.data, c.key);
            ADD_FAILURE() << c.what << " opened";
        } catch (const ArchiveException& error) {
            EXPECT_THAT(error.reason(), HasSubstr(c.reason)) << c.what;
            EXPECT_THAT(error.message(), HasSubstr("Cannot open the asset archive \"assets/localize\": "))
                << c.what;
        }
    }
}

TEST(BundlerOpeningTest, ADamagedEntryFailsOnItsReadAndOnlyThere)
{
    // One file at the top, so its local header starts the archive: 30 bytes, then the
    // name and the extra field (lengths at offsets 26 and 28), then the deflated data.
    const std::string content(400, 'x');
    auto zip = test_support::zipOf({{"config.json", content}, {"z/other.txt", "fine"}});
    // Both lengths are little-endian, low byte first. "config.json" has 11 characters, so zip[26]
    // is 11 and zip[27] is 0; with an empty extra field the data would start at 30 + 11 + 0 = 41.
    const std::size_t dataStart = 30 + (zip[26] | zip[27] << 8) + (zip[28] | zip[29] << 8);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> patch; // written over the start of the deflated data
    };
    // The low three bits of a deflate block are the final flag and a two-bit type. 0x03 sets the
    // flag with type 1, whose end code follows at once; 0xFF gives type 3, which is reserved.
    const std::vector<Case> cases{
        {"stream ends at once", {0x03, 0x00}}, // a final, empty block: the entry is truncated
        {"garbage stream", {0xFF, 0xFF, 0xFF, 0xFF}}, // an invalid block type
    };
    for (const Case& c : cases) {
        auto damaged = zip;
        std::copy(c.patch.begin(), c.patch.end(), damaged.begin() + static_cast<std::ptrdiff_t>(dataStart));
        // Opening stays outside the try because it must succeed: the patch leaves the central
        // directory intact and is applied before encryption, so only reading the entry meets the
        // damage.
        Bundler bundler(asset_bundler::aesEncrypt(damaged, testKey()), testKey());
        try {
            (void)bundler.readAssetBytesSync("config.json");
            ADD_FAILURE() << c.what << " was read";
        } catch (const ArchiveException& error) {
            EXPECT_EQ(error.entry(), "config.json") << c.what;
            EXPECT_THAT(error.message(), HasSubstr("Cannot read \"config.json\" from the asset archive: the entry is damaged"))
                << c.what;
        }
        EXPECT_EQ(bundler.fromCache("config.json"), nullptr) << c.what;
        EXPECT_EQ(textOf(bundler.readAssetBytesSync("z/other.txt")), "fine") << c.what;
    }
}

TEST(BundlerProcessWideTest, OpensOnceWithTheBuildKey)
{
    // These checks come first because no step of this test closes the instance again.
    EXPECT_FALSE(Bundler::isOpen());
    EXPECT_THROW((void)Bundler::current(), common::StateError);

    const auto data = archiveOf(kFiles, asset_bundler::ArchiveKey::fromBuildSettings());
    // initFromByteData takes no key and uses the one from the build settings, so an archive made
    // with testKey() fails. That failure must leave the instance closed, or the proper opening
    // below would be refused as a second one.
    EXPECT_THROW(Bundler::initFromByteData(archiveOf(kFiles, testKey())), ArchiveException);
    EXPECT_FALSE(Bundler::isOpen());

    Bundler::initFromByteData(data);
    ASSERT_TRUE(Bundler::isOpen());
    EXPECT_EQ(textOf(Bundler::current().readAssetBytesSync("assets/commons/back_button.svg")), "<svg/>");
    EXPECT_THROW(Bundler::initFromByteData(data), common::StateError); // no second opening
}
