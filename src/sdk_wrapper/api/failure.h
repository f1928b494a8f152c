#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/result.h"
#include "sdk_wrapper/fb_generated/event.h"

namespace sdk_wrapper::api {

// A request that ended without an answer of the SDK. Its kinds below say why; callers
// that only need to know that no answer came test for this one.
class RequestEndedError : public common::StateError
{
public:
    using common::StateError::StateError;
};

// The transport was destroyed while the request waited ("Bad state: transport closed").
class TransportClosedError : public RequestEndedError
{
public:
    TransportClosedError() : RequestEndedError("transport closed") {}
};

// No answer came within the time the caller allowed.
class RequestTimeoutError : public RequestEndedError
{
public:
    explicit RequestTimeoutError(std::chrono::milliseconds limit)
        : RequestEndedError("request timed out after " + std::to_string(limit.count()) + " ms"), m_limit(limit)
    {
    }
    std::chrono::milliseconds limit() const noexcept { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
};

// The caller gave the request up, or the object it was bound to went away.
class RequestCancelledError : public RequestEndedError
{
public:
    RequestCancelledError() : RequestEndedError("request cancelled") {}
};

// A request that expects no answer (a cancel, the start of a transaction, the reply port's
// registration): it ends as soon as the SDK has taken it, so that nothing keeps it waiting.
class NoAnswerExpectedError : public RequestEndedError
{
public:
    NoAnswerExpectedError() : RequestEndedError("the request expects no answer") {}
};

// The failure side of everything the transport hands out: one error of the system's
// kinds. One failure may complete several requests, so copies share the error.
class Failure
{
public:
    template <typename E>
        requires std::derived_from<E, common::Error>
    static Failure of(E error)
    {
        return Failure(std::make_shared<const E>(std::move(error)));
    }

    // The object being handled in the current catch block: an error as it is, anything
    // else as an ArgumentError whose message is its text form.
    static Failure fromCurrentException();

    const common::Error& error() const noexcept { return *m_error; }
    std::string toString() const { return m_error->toString(); }

    template <typename E>
    const E* as() const noexcept
    {
        return dynamic_cast<const E*>(m_error.get());
    }

private:
    explicit Failure(std::shared_ptr<const common::Error> error) : m_error(std::move(error)) {}

    std::shared_ptr<const common::Error> m_error;
};

// The text form of the object being handled in the current catch block ("Bad state: ...",
// "Exception: ...").
std::string currentExceptionText();

using EventPtr = std::shared_ptr<const fb_generated::EventT>;

// Failure-or-event: what every request of the transport completes with.
using EventResult = common::Result<EventPtr, Failure>;

} // namespace sdk_wrapper::api
