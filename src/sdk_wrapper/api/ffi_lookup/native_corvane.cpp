#include "sdk_wrapper/api/ffi_lookup/native_corvane.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "sdk_wrapper/api/ffi_lookup/dynamic_lib_constants.h"
#include "sdk_wrapper/api/native_port.h"
#include "sdk_wrapper/fb_generated/event_ids_generated.h"

namespace sdk_wrapper::api {

namespace fb = sdk_wrapper::fb_generated;

namespace {

// The table whose factory call is in progress; empty at all other times. Only the UI
// thread constructs tables, and the SDK hands over synchronously on that thread.
NativeCorvane* s_initializing = nullptr;

// The directory strings handed to the SDK: it may keep the pointers, so they stay
// allocated for the rest of the run.
std::vector<void*>& keptStrings()
{
    static auto* strings = new std::vector<void*>();
    return *strings;
}

const uint16_t* nativeUtf16(const QString& text)
{
    const auto bytes = static_cast<std::size_t>(text.size() + 1) * sizeof(uint16_t);
    void* copy = std::malloc(bytes);
    if (copy == nullptr)
        throw std::bad_alloc();
    keptStrings().push_back(copy);
    std::memcpy(copy, text.utf16(), bytes); // utf16() is NUL-terminated
    return static_cast<const uint16_t*>(copy);
}

void handOver(int32_t bindingId, void* entryPoint)
{
    const auto id = fb::fromValue<fb::EventId>(bindingId);
    NativeCorvane* table = s_initializing;
    if (table == nullptr)
        throw common::StateError("No corvane native API is being initialized");
    switch (id) {
    case fb::EventId::start:
        table->start.set(reinterpret_cast<QvIntVoidFn>(entryPoint));
        break;
    case fb::EventId::stop:
        table->stop.set(reinterpret_cast<QvIntVoidFn>(entryPoint));
        break;
    case fb::EventId::suspend:
        table->suspend.set(reinterpret_cast<QvIntVoidFn>(entryPoint));
        break;
    case fb::EventId::resume:
        table->resume.set(reinterpret_cast<QvIntVoidFn>(entryPoint));
        break;
    case fb::EventId::getLogSeverity:
        table->getLogSeverity.set(reinterpret_cast<QvIntVoidFn>(entryPoint));
        break;
    case fb::EventId::sendEventAsync: {
        // The raw pointer first: a repeated hand-over fails on it and leaves both fields
        // with the first entry point.
        const auto send = reinterpret_cast<QvSendEventAsyncFn>(entryPoint);
        table->sendEventAsyncNativePointer.set(send);
        table->sendEventAsync.set(send);
        break;
    }
    case fb::EventId::sendEventSync: {
        const auto send = reinterpret_cast<QvSendEventSyncFn>(entryPoint);
        table->sendEventSyncNativePointer.set(send);
        table->sendEventSync.set(send);
        break;
    }
    case fb::EventId::log:
        table->log.set(reinterpret_cast<QvLogFn>(entryPoint));
        break;
    case fb::EventId::setLogSeverity:
        table->setLogSeverity.set(reinterpret_cast<QvSetLogSeverityFn>(entryPoint));
        break;
    case fb::EventId::initNativePortApi: {
        const auto init = reinterpret_cast<QvInitNativePortApiFn>(entryPoint);
        table->initNativePortApi.set(init);
        // The SDK needs the port interface before it can answer anything; its result
        // tells nothing the application acts on.
        static_cast<void>(init(const_cast<QvNativePortApi*>(&nativePortApi())));
        break;
    }
    default:
        std::cout << "Received unhandled Corvane binding init " << bindingId << std::endl;
        break;
    }
}

// Not noexcept: its type must be exactly the C callback type the SDK calls it through.
void attachNativeCallback(int32_t bindingId, int32_t, void* entryPoint, intptr_t)
{
    try {
        handOver(bindingId, entryPoint);
    } catch (...) {
        // Dropped on purpose: nothing may unwind into the SDK, and one bad hand-over must
        // not cost the ones that follow it.
    }
}

} // namespace

NativeCorvane::NativeCorvane(const QString& localDirectory, const QString& logsDirectory,
                             const NativeLibrarySetup& setup)
{
    if (s_initializing != nullptr)
        throw common::StateError("Another corvane native API is being initialized at the moment");

    struct SlotGuard
    {
        explicit SlotGuard(NativeCorvane* table) { s_initializing = table; }
        ~SlotGuard() { s_initializing = nullptr; }
        SlotGuard(const SlotGuard&) = delete;
        SlotGuard& operator=(const SlotGuard&) = delete;
    } slot(this);

    const QvFactoryFn factory =
        setup.factory != nullptr ? setup.factory
                                 : CorvaneNativeBridge::initCorvaneWindows(setup.libraryFolder.value_or(std::string()));
    const QvBindingCallback callback = CorvaneNativeBridge::bindingCallback();
    const uint16_t* local = nativeUtf16(localDirectory);
    const uint16_t* logs = nativeUtf16(logsDirectory);

    const int32_t code = factory(callback, local, logs);
    if (code != 0)
        throw common::StateError("Cannot initialize corvane native API, error code: " + std::to_string(code));
}

QvFactoryFn CorvaneNativeBridge::initCorvaneWindows(const std::string& folder)
{
    static QvFactoryFn factory = nullptr;
    if (factory == nullptr)
        factory = DynamicLibConstants::nativeInteropLib(folder).lookup<QvFactoryFn>();
    return factory;
}

QvBindingCallback CorvaneNativeBridge::bindingCallback() noexcept
{
    return &attachNativeCallback;
}

} // namespace sdk_wrapper::api
