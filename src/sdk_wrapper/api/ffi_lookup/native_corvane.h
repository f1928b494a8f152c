#pragma once

#include <optional>
#include <string>

#include <QString>

#include "sdk_wrapper/api/ffi_lookup/late_field.h"
#include "sdk_wrapper/api/ffi_lookup/native_abi.h"

namespace sdk_wrapper::api {

// Where the entry points come from: the SDK library in `libraryFolder` (the application's
// own folder when absent), or, when `factory` is set, that function in its place.
struct NativeLibrarySetup
{
    std::optional<std::string> libraryFolder;
    QvFactoryFn factory = nullptr;
};

// The SDK's entry points, as the library hands them over by binding id while its factory
// runs. Each field is set at most once; reading one that the SDK never handed over raises
// the late-field error. All of them are called from the UI thread only.
class NativeCorvane
{
public:
    // Calls the factory with the two directories and collects the entry points. Raises
    // a StateError when another table is being filled at this moment (the factory is
    // running further up the stack) or when the factory returns an error code, and the
    // loader's error when the library cannot be opened.
    NativeCorvane(const QString& localDirectory, const QString& logsDirectory,
                  const NativeLibrarySetup& setup = {});

    NativeCorvane(const NativeCorvane&) = delete;
    NativeCorvane& operator=(const NativeCorvane&) = delete;

    LateField<QvIntVoidFn> start{"start"};
    LateField<QvIntVoidFn> stop{"stop"};
    LateField<QvIntVoidFn> suspend{"suspend"};
    LateField<QvIntVoidFn> resume{"resume"};
    LateField<QvSendEventSyncFn> sendEventSync{"sendEventSync"};
    LateField<QvSendEventAsyncFn> sendEventAsync{"sendEventAsync"};
    LateField<QvSendEventAsyncFn> sendEventAsyncNativePointer{"sendEventAsyncNativePointer"};
    LateField<QvSendEventSyncFn> sendEventSyncNativePointer{"sendEventSyncNativePointer"};
    LateField<QvLogFn> log{"log"};
    LateField<QvIntVoidFn> getLogSeverity{"getLogSeverity"};
    LateField<QvSetLogSeverityFn> setLogSeverity{"setLogSeverity"};
    LateField<QvInitNativePortApiFn> initNativePortApi{"initNativePortApi"};
};

// The process-wide part of the hand-over: the library's factory, resolved once, and the
// binding callback through which the SDK hands over its entry points.
class CorvaneNativeBridge
{
public:
    // The factory of the library in `folder`; the library is opened on the first call.
    static QvFactoryFn initCorvaneWindows(const std::string& folder);

    // The binding callback. It never lets an error escape into the SDK: a hand-over that
    // fails (unknown id, repeated id, no factory running) is dropped and the next one is
    // handled as usual.
    static QvBindingCallback bindingCallback() noexcept;
};

} // namespace sdk_wrapper::api
