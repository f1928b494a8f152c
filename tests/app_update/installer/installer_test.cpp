/*
 * Tests the steps between a downloaded file and a program ready to start: names taken from
 * addresses, relative names, the private folder, the file digest and the unpacking of archives.
 * The name functions are tested on plain strings. The other tests share a fixture that gives each
 * one a private folder of its own, writes archives into it with libzip and unpacks them into fresh
 * subfolders. Refusals in the folder, digest and archive code are expected as common::Exception,
 * while splitRelativeName() answers with an empty result.
 */
#include "app_update/installer/file_digest.h"
#include "app_update/installer/private_folder.h"
#include "app_update/installer/update_file_names.h"
#include "app_update/installer/zip_extract.h"

#include "common/errors.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sys/stat.h>

namespace app_update {
namespace {

namespace fs = std::filesystem;

TEST(UpdateFileNamesTest, AppNameFromTheDownloadAddress)
{
    // The name is the last part of the path, percent-decoded. The query is cut off before the last
    // slash is looked for, or "?sig=a/b" would give "b". Each ".zip" becomes ".exe", not just the
    // one at the end: a.zip.zip gives a.exe.exe.
    const struct
    {
        const char* address;
        const char* name;
    } cases[] = {
        {"https://h.example/dl/Setup%20Tool.zip?sig=a/b", "Setup Tool.exe"},
        {"https://h.example/dl/installer.exe", "installer.exe"},
        {"https://h.example/dl/a.zip.zip", "a.exe.exe"},
        {"https://h.example/", ""},
        {"noslash", "noslash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getAppName(c.address), c.name) << c.address;
}

TEST(UpdateFileNamesTest, ArchiveMarkerAndStoredName)
{
    // The marker is found without regard to case: "zipped" matches "ZIPPED".
    EXPECT_TRUE(isArchiveDownload("Bank-ZIPPED Setup.exe", "zipped"));
    EXPECT_FALSE(isArchiveDownload("Setup.exe", "zipped"));
    EXPECT_FALSE(isArchiveDownload("Setup.exe", ""));
    EXPECT_EQ(downloadFileName(true), "updater/windows.zip");
    EXPECT_EQ(downloadFileName(false), "updater/windows.exe");
    EXPECT_TRUE(isSecureDownloadAddress("https://h/x"));
    EXPECT_FALSE(isSecureDownloadAddress("http://h/x"));
    EXPECT_FALSE(isSecureDownloadAddress("HTTPS://h/x")); // the address must begin exactly so
    EXPECT_FALSE(isSecureDownloadAddress(" https://h/x"));
}

TEST(PrivateFolderTest, RelativeNamesThatCouldLeaveAreRefused)
{
    // Both slashes separate parts, and a part that is empty, "." or ".." refuses the whole name.
    // Nothing is resolved first: a\..\x would stay inside the folder and is refused too.
    for (const char* bad : {"", "/etc/x", "\\x", "../x", "a/../../x", "a\\..\\x", "a//b", "./x", "..", "."})
        EXPECT_FALSE(splitRelativeName(bad)) << bad;
    EXPECT_EQ(*splitRelativeName("a/b\\c"), (std::vector<std::string>{"a", "b", "c"}));
    // One slash at the end is accepted, as archives name their folders that way.
    EXPECT_EQ(*splitRelativeName("dir/"), (std::vector<std::string>{"dir"}));
    // Only a part that is exactly ".." counts as a step up.
    EXPECT_EQ(*splitRelativeName("..hidden"), (std::vector<std::string>{"..hidden"}));
}

class InstallerFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { m_root.emplace(PrivateFolder::create(fs::temp_directory_path(), "installer-test")); }
    void TearDown() override { m_root->removeAll(); }

    // A name ending in a slash becomes a folder entry. The entry called linkName is marked as a
    // symbolic link, with its content as the target. The counter gives each archive in a test its
    // own file name.
    fs::path writeZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::string& linkName = {})
    {
        const fs::path path = m_root->path() / ("archive" + std::to_string(m_zips++) + ".zip");
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(zip, nullptr);
        for (const auto& [name, content] : entries) {
            // libzip does not copy the buffer and reads it in zip_close(), so entries must live
            // until then.
            zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
            const zip_int64_t index = name.back() == '/' ? zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_RAW)
                                                         : zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
            // zip_file_add() takes over the source when it succeeds. A folder entry does not use
            // it, so it is freed here.
            if (name.back() == '/')
                zip_source_free(source);
            EXPECT_GE(index, 0) << name;
            // Unix archives keep the file mode in the upper 16 bits of the external attributes,
            // hence the shift below. With mode 0 the attributes are left as libzip sets them.
            const unsigned mode = name == "bin/setup" ? (S_IFREG | 0755) : name == linkName ? (S_IFLNK | 0777) : 0;
            if (mode)
                zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 mode << 16);
        }
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    }

    std::optional<PrivateFolder> m_root;
    int m_zips = 0;
};

TEST_F(InstallerFolderTest, FolderIsPrivateAndFilesAreCreatedOnlyOnce)
{
    struct stat info{};
    ASSERT_EQ(::stat(m_root->path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The folder "updater" does not exist yet, so createFile() has to make it on the way.
    EXPECT_TRUE(m_root->createFile("updater/windows.exe"));
    EXPECT_THROW(m_root->createFile("updater/windows.exe"), common::Exception);
    EXPECT_THROW(m_root->createFile("../escape"), common::Exception);
    // a link planted where the file should go is never followed
    fs::create_symlink("/tmp", m_root->path() / "planted");
    EXPECT_THROW(m_root->createFile("planted/x"), common::Exception);
    // Here the link is the last part of the name; in the line above it is a folder on the way.
    EXPECT_THROW(m_root->createFile("planted"), common::Exception);

    (void)m_root->createFreshSubfolder("extracted");
    EXPECT_THROW(m_root->createFreshSubfolder("extracted"), common::Exception);
}

TEST_F(InstallerFolderTest, DigestIsOverTheFileBytes)
{
    const fs::path file = m_root->path() / "f";
    std::ofstream(file, std::ios::binary) << "abc";
    const Sha256Digest digest = getFileSha256(file);
    const std::vector<std::uint8_t> announced = {
        0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
        0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_TRUE(digestMatches(announced, digest));
    auto oneByteOff = announced;
    // The change is in the last of 32 bytes, so a comparison that stops early would miss it.
    oneByteOff[31] ^= 1;
    EXPECT_FALSE(digestMatches(oneByteOff, digest));
    // These 31 bytes all agree with the digest, so the length has to be compared as well.
    EXPECT_FALSE(digestMatches(std::span(announced).first(31), digest));
    EXPECT_FALSE(digestMatches({}, digest));
    EXPECT_THROW(getFileSha256(m_root->path() / "missing"), common::Exception);
}

TEST_F(InstallerFolderTest, ArchiveUnpacksFilesAndFolders)
{
    // "docs/" has no entry of its own, so unpacking must create it for the file inside.
    const fs::path zip = writeZip({{"bin/", ""}, {"bin/setup", "#!/bin/sh\n"}, {"docs/readme.txt", "hello"}});
    const PrivateFolder into = m_root->createFreshSubfolder("extracted");
    extractZipFile(zip, into);

    std::ifstream readme(into.path() / "docs/readme.txt");
    std::string text;
    std::getline(readme, text);
    EXPECT_EQ(text, "hello");
    struct stat info{};
    ASSERT_EQ(::stat((into.path() / "bin/setup").c_str(), &info), 0);
    // The archive says 0755; the rights of group and others are dropped.
    EXPECT_EQ(info.st_mode & 0777, 0700u); // executable for its owner only
}

TEST_F(InstallerFolderTest, ArchivesThatCouldLeaveOrHideAreRefusedBeforeWriting)
{
    // Each archive begins with a harmless ok.txt. If entries were written while they are being
    // checked, that file would exist by the time the bad one is met.
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string link;
    } cases[] = {
        {"parent", {{"ok.txt", "a"}, {"../evil.txt", "x"}}, {}},
        {"nested parent", {{"ok.txt", "a"}, {"a/../../evil.txt", "x"}}, {}},
        {"backslash parent", {{"ok.txt", "a"}, {"a\\..\\..\\evil.txt", "x"}}, {}},
        {"absolute", {{"ok.txt", "a"}, {"/tmp/evil.txt", "x"}}, {}},
        {"link", {{"ok.txt", "a"}, {"link", "/etc/passwd"}}, "link"},
    };
    for (const auto& c : cases) {
        const fs::path zip = writeZip(c.entries, c.link);
        // writeZip() has just raised m_zips, so each round gets a new name; createFreshSubfolder()
        // throws on one that exists.
        const PrivateFolder into = m_root->createFreshSubfolder(std::string("x-") + std::to_string(m_zips));
        EXPECT_THROW(extractZipFile(zip, into), common::Exception) << c.what;
        EXPECT_FALSE(fs::exists(into.path() / "ok.txt")) << c.what << ": nothing is written first";
        // The subfolder lies directly in the root, so one step up from it would put evil.txt here.
        EXPECT_FALSE(fs::exists(m_root->path() / "evil.txt")) << c.what;
    }
}

TEST_F(InstallerFolderTest, DamagedOrOversizedArchivesAreRefused)
{
    const PrivateFolder into = m_root->createFreshSubfolder("extracted");
    // Begins like a zip entry but ends after six bytes, with no archive directory.
    const std::vector<std::uint8_t> notZip = {'P', 'K', 3, 4, 0, 0};
    EXPECT_THROW(extractZipBytes(notZip, into), common::Exception);

    // 4096 equal letters compress to far less than 1000 bytes, so it is the unpacked size that
    // breaks the limit.
    const fs::path big = writeZip({{"a.bin", std::string(4096, 'a')}});
    EXPECT_THROW(extractZipFile(big, into, ZipExtractLimits{1000, 10}), common::Exception);

    const fs::path twice = writeZip({{"a.txt", "1"}});
    extractZipFile(twice, into);
    EXPECT_THROW(extractZipFile(twice, into), common::Exception); // the file exists: never replaced
}

} // namespace
} // namespace app_update
