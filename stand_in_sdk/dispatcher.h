#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine.h"

namespace stand_in {

// The stand-in's answers, one handler per event id. Today it knows the start and restart
// dialogue, the state query and the bridge's own events; the simulated security server
// adds its dialogues here.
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
EventBuffer echoEvent(const std::string& payload);
// Eight bytes under the given id whose root offset points far past their end: what no
// decoder can read.
EventBuffer brokenEvent(int32_t eventId);

} // namespace stand_in
