// The stand-in for the makers' native SDK library: the exported factory and the entry
// points it hands over. Nothing here lets a C++ exception reach the caller.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <map>
#include <string>

#include "engine.h"
#include "sdk_wrapper/api/ffi_lookup/native_abi.h"

namespace stand_in {

namespace {

// The factory's own codes.
constexpr int32_t kNoPortApi = 2;      // 10010 was handed over, but the port interface never came
constexpr int32_t kBadScenario = 90;   // the scenario (variable or file) cannot be read
// Returned by the exported function when an exception gets past create's own handling of scenario
// errors.
constexpr int32_t kInternalError = 99;

// Converts zero-terminated UTF-16 to UTF-8; a null pointer gives an empty string.
std::string utf8(const uint16_t* text)
{
    std::string result;
    if (text == nullptr)
        return result;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        uint32_t code = text[i];
        // Reading text[i + 1] stays within the text, because text[i] is not zero and the next unit
        // is at worst the terminator, which fails the range test. The pair D83D DE00 gives 10000 +
        // F400 + 200 = 1F600 in hexadecimal, written below as F0 9F 98 80.
        if (code >= 0xD800 && code <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // Half a pair on its own has no UTF-8 form and becomes the replacement character, EF
            // BF BD.
            code = 0xFFFD;
        }
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            // Each later byte carries six bits behind the marker 0x80, and the first byte holds
            // the rest: 0xE9 becomes C3 A9.
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return result;
}

// The entry points keep the exact C types the application calls them through (no
// noexcept), and catch everything themselves.

int32_t lifecycle()
{
    return 0;
}

// The four send functions all end here; entry tells the engine which of the two handed-over
// pointers was called, and the asynchronous ones pass port 0. The buffer comes from the caller and
// is this library's to release: if handing it to the engine throws, it is freed here. A null
// buffer is dropped without a request.
void enqueue(int32_t eventId, int32_t size, uint8_t* buffer, intptr_t offset, int64_t port, bool sync, int entry)
{
    if (buffer == nullptr)
        return;
    try {
        Engine::instance().enqueue(Request{eventId, size, buffer, offset, port, sync, entry});
    } catch (...) {
        std::free(buffer);
    }
}

void sendEventAsync(int32_t eventId, int32_t size, uint8_t* buffer, intptr_t offset)
{
    enqueue(eventId, size, buffer, offset, 0, false, 1);
}

void sendEventAsyncSecond(int32_t eventId, int32_t size, uint8_t* buffer, intptr_t offset)
{
    enqueue(eventId, size, buffer, offset, 0, false, 2);
}

void sendEventSync(int32_t eventId, int32_t size, uint8_t* buffer, intptr_t offset, int64_t port)
{
    enqueue(eventId, size, buffer, offset, port, true, 1);
}

void sendEventSyncSecond(int32_t eventId, int32_t size, uint8_t* buffer, intptr_t offset, int64_t port)
{
    enqueue(eventId, size, buffer, offset, port, true, 2);
}

// Takes over both strings: they are freed whether or not recording succeeds, so they must come
// from malloc and the caller may not use them afterwards. A null one is recorded as empty text,
// and free ignores it.
void log(int entry, int32_t severity, char* tag, char* message)
{
    try {
        Engine::instance().recordLog(entry, severity, tag != nullptr ? tag : "", message != nullptr ? message : "");
    } catch (...) {
    }
    std::free(tag);
    std::free(message);
}

void logFirst(int32_t severity, char* tag, char* message)
{
    log(1, severity, tag, message);
}

void logSecond(int32_t severity, char* tag, char* message)
{
    log(2, severity, tag, message);
}

void setLogSeverity(int32_t severity)
{
    try {
        Engine::instance().setLogSeverity(severity);
    } catch (...) {
    }
}

int32_t getLogSeverity()
{
    try {
        return Engine::instance().logSeverity();
    } catch (...) {
        return 0;
    }
}

int32_t initNativePortApi(void* api)
{
    try {
        return Engine::instance().initNativePortApi(static_cast<const QvNativePortApi*>(api));
    } catch (...) {
        // An exception is reported as a non-zero result, since it must not cross into the caller.
        return 1;
    }
}

// Handed over with binding ids that name no entry point; the application must not call it.
void notAnEntryPoint()
{
    std::abort();
}

// A repeated id gets a second function for the send and log entries, so the engine can tell which
// pointer the application kept. The other ids give the same pointer each time.
void* entryPoint(int32_t bindingId, bool again)
{
    switch (bindingId) {
    case 10000:
    case 10001:
    case 10002:
    case 10003:
        return reinterpret_cast<void*>(&lifecycle);
    case 10004:
        return reinterpret_cast<void*>(again ? &sendEventAsyncSecond : &sendEventAsync);
    case 10005:
        return reinterpret_cast<void*>(again ? &sendEventSyncSecond : &sendEventSync);
    case 10006:
        return reinterpret_cast<void*>(again ? &logSecond : &logFirst);
    case 10007:
        return reinterpret_cast<void*>(&setLogSeverity);
    case 10008:
        return reinterpret_cast<void*>(&getLogSeverity);
    case 10010:
        return reinterpret_cast<void*>(&initNativePortApi);
    default:
        return reinterpret_cast<void*>(&notAnEntryPoint);
    }
}

// Reads the scenario, resets the engine with it, hands the entry points to the callback in the
// order the scenario lists, and then picks the result code. A scenario that cannot be read returns
// before the engine is touched or the callback is called.
int32_t create(QvBindingCallback callback, const uint16_t* localDirectory, const uint16_t* logsDirectory)
{
    Scenario scenario;
    ScenarioFile file;
    try {
        const char* path = std::getenv("QV_STAND_IN_SCENARIO_FILE");
        if (path != nullptr && path[0] != '\0') {
            std::ifstream stream(path, std::ios::binary);
            if (!stream)
                throw std::invalid_argument(std::string("cannot read ") + path);
            std::ostringstream text;
            text << stream.rdbuf();
            file = parseScenarioFile(text.str());
        }
        // The file's directives first, so that the variable can add to them.
        const char* directives = std::getenv("QV_STAND_IN_SCENARIO");
        // The semicolon separates the two sources; without a file or without the variable, its
        // side is simply empty.
        scenario = Scenario::parse(file.directives + ";" + (directives != nullptr ? directives : ""));
    } catch (const std::exception& error) {
        std::cerr << "stand-in SDK: scenario: " << error.what() << std::endl;
        return kBadScenario;
    }
    auto& engine = Engine::instance();
    // Must come before the callbacks: the application may call an entry point as soon as it has
    // the pointer, and would otherwise meet the state of an earlier run.
    engine.reset(scenario, utf8(localDirectory), utf8(logsDirectory), std::move(file.steps));

    // Marks the time in which the port interface is expected; the engine is asked about it after
    // the loop.
    engine.setInFactory(true);
    std::map<int32_t, int> handedOver;
    bool portApiExpected = false;
    for (const int32_t id : scenario.bindings) {
        portApiExpected = portApiExpected || id == 10010;
        // The count is compared before it is raised. With 10004 listed twice, the first call sees
        // 0 and hands over sendEventAsync, the second sees 1 and hands over sendEventAsyncSecond.
        callback(id, 0, entryPoint(id, handedOver[id]++ > 0), 0);
    }
    engine.setInFactory(false);

    // The scenario's own code goes ahead of the port check. The bindings have been handed over by
    // now, even when the factory reports a failure.
    if (scenario.factoryCode != 0)
        return scenario.factoryCode;
    if (portApiExpected && !engine.portApiReceivedDuringFactory())
        return kNoPortApi;
    return 0;
}

} // namespace

} // namespace stand_in

// C linkage keeps the exported name unmangled, and default visibility keeps it in the symbol table
// even if the library is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) int32_t
iqv_corvane_bridge_factory_create(QvBindingCallback callback, const uint16_t* localDirectory,
                                  const uint16_t* logsDirectory)
{
    try {
        return stand_in::create(callback, localDirectory, logsDirectory);
    } catch (...) {
        return stand_in::kInternalError;
    }
}
