// Any bytes as a downloaded update archive: unpacking either refuses them with our own
// exception or writes only below the fresh folder it was given.
#include "app_update/installer/private_folder.h"
#include "app_update/installer/zip_extract.h"

#include "common/errors.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

std::optional<app_update::PrivateFolder> g_root;

void removeRoot()
{
    if (g_root)
        g_root->removeAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    if (!g_root) {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        g_root.emplace(app_update::PrivateFolder::create(base, "update-zip-fuzz"));
        std::atexit(removeRoot);
    }
    const app_update::PrivateFolder into = g_root->createFreshSubfolder("out");
    try {
        app_update::extractZipBytes({data, size}, into, app_update::ZipExtractLimits{1 << 20, 256});
    } catch (const common::Exception&) {
    }
    // the root holds the one fresh folder and nothing beside it
    for (const auto& entry : fs::directory_iterator(g_root->path()))
        if (entry.path().filename() != "out")
            std::abort();
    into.removeAll();
    return 0;
}
