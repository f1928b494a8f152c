#pragma once

#include <cstdint>
#include <string>

#include "native_loader/loader.h"

namespace sdk_wrapper::api {

// The SDK library of this process: opened once, on first use, and never closed.
class DynamicLibConstants
{
public:
    // The opened library. The first call opens it from `folder` (the application's own
    // folder when empty); later calls return it whatever folder they name. A failed open
    // raises the loader's error and is tried again on the next call.
    static const native_loader::LoaderHandle& nativeInteropLib(const std::string& folder = {});

    // How long opening the library took, in whole milliseconds of wall-clock time;
    // 0 while it has not been opened.
    static int64_t libraryOpenTime() noexcept;
};

} // namespace sdk_wrapper::api
