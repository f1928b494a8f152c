#include "native_loader/loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/errors.h"

namespace native_loader {

namespace {

std::string lastLoaderError()
{
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

} // namespace

std::string applicationFolder()
{
    std::vector<char> path(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            throw common::StateError(std::string("Cannot locate the running executable: ") + std::strerror(errno));
        if (static_cast<std::size_t>(length) < path.size()) {
            std::string executable(path.data(), static_cast<std::size_t>(length));
            const auto slash = executable.rfind('/');
            return slash == 0 ? std::string("/") : executable.substr(0, slash);
        }
        path.resize(path.size() * 2);
    }
}

LoaderHandle Loader::open(const std::string& folder)
{
    // A path with a separator makes the dynamic loader open exactly this file; a bare
    // name would go through LD_LIBRARY_PATH, the cache and the already loaded objects.
    // An empty folder name would resolve against the file-system root.
    if (folder.empty())
        throw common::ArgumentError("Failed to load dynamic library: the folder name is empty", "folder");
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += kLibraryFileName;
    ::dlerror();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw common::ArgumentError("Failed to load dynamic library '" + path + "': " + lastLoaderError());
    return LoaderHandle(library);
}

void* Loader::dlsym(const LoaderHandle& library)
{
    ::dlerror();
    void* symbol = ::dlsym(library.cLibrary(), kFactorySymbol);
    if (symbol == nullptr) {
        throw common::ArgumentError(std::string("Failed to lookup symbol '") + kFactorySymbol
                                    + "': " + lastLoaderError());
    }
    return symbol;
}

} // namespace native_loader
