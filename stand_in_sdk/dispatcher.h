#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "engine.h"

namespace stand_in {

// The stand-in's answers: the bridge's own events and the scripted start here, every
// dialogue of the simulated security server in the server (server.h).
class Dispatcher
{
public:
    using Handler = std::function<std::vector<Outgoing>(const Request& request, Engine& engine)>;

    static const Dispatcher& instance();

    // The normal answer to a request (possibly none). A synchronous request that the
    // stand-in cannot answer gets a text message, so that it does not wait for ever.
    std::vector<Outgoing> answer(const Request& request, Engine& engine) const;

private:
    Dispatcher();
    std::unordered_map<int32_t, Handler> m_handlers;
};

// A table that holds only its event id: what an event without payload looks like, and
// for other ids a table that a decoder either reads with its defaults or refuses.
EventBuffer minimalEvent(int32_t eventId);
// Takes the finished table out of the builder (which must use the default allocator).
EventBuffer finishEvent(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<void> root, int32_t eventId);
Outgoing eventMessage(EventBuffer event);
Outgoing textMessage(std::string text);
EventBuffer echoEvent(const std::string& payload);
// Eight bytes under the given id whose root offset points far past their end: what no
// decoder can read.
EventBuffer brokenEvent(int32_t eventId);

} // namespace stand_in
