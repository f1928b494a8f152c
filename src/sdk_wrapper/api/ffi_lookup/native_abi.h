/*
 * The C interface between the application and the native SDK library. Plain C, so that
 * the library can be built by any toolchain; nothing here may throw or take a C++ type.
 *
 * The library exports one function, the factory. While the factory runs, the library
 * hands over its other entry points, one call of the binding callback per entry point,
 * on the thread that called the factory. One of them, initNativePortApi, receives the
 * QvNativePortApi below: what native code needs to post messages to the application's
 * message ports from any of its threads.
 */
#ifndef QV_NATIVE_ABI_H
#define QV_NATIVE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Binding id, an integer the application ignores, the entry point, a pointer-sized
 * integer the application ignores. */
typedef void (*QvBindingCallback)(int32_t bindingId, int32_t reserved, void* entryPoint, intptr_t context);

/* The exported factory "iqv_corvane_bridge_factory_create": the binding callback and the
 * local-storage and logs directories as NUL-terminated UTF-16 strings, which stay valid
 * for the rest of the run. Returns 0 on success, else an error code of the SDK. */
typedef int32_t (*QvFactoryFn)(QvBindingCallback callback, const uint16_t* localDirectory,
                               const uint16_t* logsDirectory);

/* start (10000), stop (10001), suspend (10002), resume (10003), getLogSeverity (10008). */
typedef int32_t (*QvIntVoidFn)(void);

/* sendEventAsync (10004): event id, size of the event, the buffer and the event's offset
 * in it. The buffer was allocated with malloc and belongs to the SDK from this call on. */
typedef void (*QvSendEventAsyncFn)(int32_t eventId, int32_t size, uint8_t* buffer, intptr_t offset);

/* sendEventSync (10005): as sendEventAsync, plus the native port that gets the answer. */
typedef void (*QvSendEventSyncFn)(int32_t eventId, int32_t size, uint8_t* buffer, intptr_t offset,
                                  int64_t port);

/* log (10006): severity, tag and message as NUL-terminated UTF-8 strings allocated with
 * malloc, which belong to the SDK from this call on. */
typedef void (*QvLogFn)(int32_t severity, char* tag, char* message);

/* setLogSeverity (10007). */
typedef void (*QvSetLogSeverityFn)(int32_t severity);

/* initNativePortApi (10010): receives a pointer to the QvNativePortApi, valid for the
 * rest of the run. */
typedef int32_t (*QvInitNativePortApiFn)(void* portApi);

/* Called once for a message posted with a release function: after the application has
 * handled the message (or dropped it because its port closed), on any thread. */
typedef void (*QvReleaseFn)(void* peer);

#define QV_NATIVE_PORT_API_VERSION 1

/* Posting to the application's message ports. Every function may be called from any
 * thread at any time; messages to one port arrive one at a time, in the order in which
 * the posts returned. Each returns 1 when the message was queued and 0 when the port is
 * not open (then a release function is not called and the peer stays the caller's). */
typedef struct QvNativePortApi {
    int32_t version; /* QV_NATIVE_PORT_API_VERSION */
    /* A text message of `length` bytes of UTF-8 (copied). */
    int32_t (*postText)(int64_t port, const char* text, size_t length);
    /* A message of `count` 64-bit words in machine byte order (copied). An event answer
     * is four words: event id, size, buffer address, offset of the event in the buffer. */
    int32_t (*postWords)(int64_t port, const uint64_t* words, size_t count);
    /* As postWords; `release(peer)` tells the SDK when the buffer the words point at is
     * no longer read. */
    int32_t (*postWordsWithRelease)(int64_t port, const uint64_t* words, size_t count, QvReleaseFn release,
                                    void* peer);
} QvNativePortApi;

#ifdef __cplusplus
}
#endif

#endif /* QV_NATIVE_ABI_H */
