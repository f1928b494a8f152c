#pragma once

#include <string>

namespace native_loader {

// The one symbol the application ever looks up in the SDK library.
inline constexpr const char* kFactorySymbol = "iqv_corvane_bridge_factory_create";

// The SDK library's file name on this platform.
#if defined(_WIN32)
inline constexpr const char* kLibraryFileName = "qv_corvane_bridge.dll";
#else
inline constexpr const char* kLibraryFileName = "libqv_corvane_bridge.so";
#endif

// The folder of the running executable, without a trailing separator. The SDK library
// is loaded from there and from nowhere else, so that a library of the same name on the
// system's search path can never take its place.
std::string applicationFolder();

// An opened dynamic library. The library stays loaded for the rest of the run: a handle
// is never closed, since the SDK keeps threads and callbacks into the application.
class LoaderHandle
{
public:
    explicit LoaderHandle(void* library) : m_cLibrary(library) {}

    void* cLibrary() const noexcept { return m_cLibrary; }

    // Resolves the factory symbol and returns it as a function pointer of type Fn.
    template <typename Fn>
    Fn lookup() const;

private:
    void* m_cLibrary;
};

class Loader
{
public:
    // Opens the SDK library from `folder` by its full path. Raises an ArgumentError
    // naming the path and the loader's reason when it cannot be opened, and one for an
    // empty folder name, which is never taken as the file-system root.
    static LoaderHandle open(const std::string& folder);

    // The address of the factory symbol in `library`; an ArgumentError when the
    // library does not export it.
    static void* dlsym(const LoaderHandle& library);
};

template <typename Fn>
Fn LoaderHandle::lookup() const
{
    return reinterpret_cast<Fn>(Loader::dlsym(*this));
}

} // namespace native_loader
