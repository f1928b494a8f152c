/*
 * Opens the SDK library on first request and keeps the handle, with the time the opening took, in
 * function-local statics shared by the whole process.
 */
#include "sdk_wrapper/api/ffi_lookup/dynamic_lib_constants.h"

#include <chrono>
#include <optional>

namespace sdk_wrapper::api {

namespace {

std::optional<native_loader::LoaderHandle>& openedLibrary()
{
    static std::optional<native_loader::LoaderHandle> library;
    return library;
}

int64_t& openTime()
{
    static int64_t milliseconds = 0;
    return milliseconds;
}

} // namespace

const native_loader::LoaderHandle& DynamicLibConstants::nativeInteropLib(const std::string& folder)
{
    auto& library = openedLibrary();
    if (!library) {
        using Clock = std::chrono::system_clock;
        const auto started = Clock::now();
        // If opening throws, the assignment never happens: the handle stays empty and the recorded
        // time stays 0.
        library = native_loader::Loader::open(folder.empty() ? native_loader::applicationFolder() : folder);
        // The cast truncates, so 1.9 ms is stored as 1.
        openTime() = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    }
    return *library;
}

int64_t DynamicLibConstants::libraryOpenTime() noexcept
{
    return openTime();
}

} // namespace sdk_wrapper::api
