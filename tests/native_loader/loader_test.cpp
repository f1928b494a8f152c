/*
 * Checks how the native library is found, opened and searched for its factory, using the real
 * dynamic linker. The tests open the library from the folder of the running executable, so it has
 * to lie beside the test program. Failures are provoked with temporary folders, one empty and one
 * holding a link to another library, and are told apart by the text of the ArgumentError.
 */
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/errors.h"
#include "native_loader/loader.h"

namespace {

using native_loader::Loader;
using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

// A fresh empty folder, removed again at the end of the test.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp overwrites the six X characters with a unique ending, so it needs a writable
        // buffer and not a literal.
        std::string pattern = (fs::temp_directory_path() / "loader_test_XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    // A symbolic link inside is removed as a link; its target stays untouched.
    ~TemporaryFolder() { fs::remove_all(m_path); }
    // A copy would delete the same folder a second time, perhaps while the other object still uses
    // it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(LoaderTest, LibraryFileNameIsThePlatformsName)
{
    EXPECT_STREQ(native_loader::kLibraryFileName, "libqv_corvane_bridge.so");
}

TEST(LoaderTest, ApplicationFolderIsTheFolderOfTheRunningExecutable)
{
    EXPECT_EQ(fs::path(native_loader::applicationFolder()), fs::canonical("/proc/self/exe").parent_path());
}

TEST(LoaderTest, OpensTheLibraryInTheApplicationFolderAndResolvesTheFactory)
{
    const auto library = Loader::open(native_loader::applicationFolder());

    void* factory = library.lookup<void*>();

    ASSERT_NE(factory, nullptr);
    Dl_info info{};
    // Unlike most C calls, dladdr returns 0 on failure.
    ASSERT_NE(::dladdr(factory, &info), 0);
    // Asks the linker which file the factory came from; canonical paths keep links from upsetting
    // the comparison.
    EXPECT_EQ(fs::canonical(info.dli_fname), fs::canonical(native_loader::applicationFolder() + "/libqv_corvane_bridge.so"));
}

TEST(LoaderTest, NeverFallsBackToTheSystemSearch)
{
    // The library is loaded already, so a lookup by bare name would succeed; a folder
    // without it must fail all the same.
    Loader::open(native_loader::applicationFolder());
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process,
    // which proves the premise of the test.
    ASSERT_NE(::dlopen(native_loader::kLibraryFileName, RTLD_NOW | RTLD_NOLOAD), nullptr);
    const TemporaryFolder empty;

    try {
        Loader::open(empty.path());
        FAIL() << "opened a library that is not in the folder";
    } catch (const common::ArgumentError& error) {
        EXPECT_THAT(error.message(),
                    StartsWith("Failed to load dynamic library '" + empty.path() + "/libqv_corvane_bridge.so': "));
    }
}

TEST(LoaderTest, AnEmptyFolderNameIsRefusedAndNeverTakenAsTheRoot)
{
    try {
        Loader::open("");
        FAIL() << "an empty folder name was accepted";
    } catch (const common::ArgumentError& error) {
        EXPECT_EQ(error.name(), "folder");
        // Joining an empty folder to the file name would give a path in the root directory.
        EXPECT_THAT(error.message(), testing::Not(HasSubstr("'/libqv_corvane_bridge.so'")));
    }
}

TEST(LoaderTest, ALibraryWithoutTheFactoryFailsTheLookup)
{
    Dl_info libc{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &libc), 0);
    const TemporaryFolder folder;
    // The link has the expected name but leads to the C library, so opening succeeds and only the
    // lookup can fail.
    fs::create_symlink(libc.dli_fname, folder.path() + "/libqv_corvane_bridge.so");
    const auto library = Loader::open(folder.path());

    try {
        library.lookup<void*>();
        FAIL() << "found a factory in the C library";
    } catch (const common::ArgumentError& error) {
        EXPECT_THAT(error.message(), StartsWith("Failed to lookup symbol 'iqv_corvane_bridge_factory_create': "));
    }
}

TEST(LoaderTest, TheStandInExportsTheFactoryOnly)
{
    const auto library = Loader::open(native_loader::applicationFolder());

    for (const char* internal : {"_ZN8stand_in6Engine8instanceEv", "initNativePortApi", "sendEventAsync"})
        EXPECT_EQ(::dlsym(library.cLibrary(), internal), nullptr) << internal;
}

} // namespace
