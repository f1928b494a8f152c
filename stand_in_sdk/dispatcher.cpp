/*
 * Chooses the answer to a request and builds the event buffers that answers travel in. A handler
 * registered for the event id comes first, then the server, and a synchronous request that neither
 * answers gets an explanatory text. Handlers return their messages instead of sending them, which
 * leaves the port and the time of delivery to the engine. The FlatBuffers events pass through
 * finishEvent, which moves the finished table into an EventBuffer without copying it; brokenEvent
 * fills its buffer by hand, because it must not be a valid table.
 */
#include "dispatcher.h"

#include <cstring>
#include <string>

#include <flatbuffers/flatbuffers.h>

#include "bridge_events_generated.h"
#include "core_events_generated.h"
#include "server.h"

namespace stand_in {

namespace {

constexpr int32_t number(qv::EventId id)
{
    return static_cast<int32_t>(id);
}

// GetRoot does no checking of its own, so the buffer is verified first and null is returned for a
// bad one; handlers must test for that before reading a field. The table is read in place and must
// not outlive the request's bytes.
template <typename Table>
const Table* verifiedRoot(const Request& request)
{
    const auto bytes = request.bytes();
    flatbuffers::Verifier verifier(bytes.data(), bytes.size());
    if (!verifier.VerifyBuffer<Table>(nullptr))
        return nullptr;
    return flatbuffers::GetRoot<Table>(bytes.data());
}

// The start and restart results share their layout.
template <typename Builder>
EventBuffer startResult(qv::EventId id, const Scenario& scenario)
{
    flatbuffers::FlatBufferBuilder builder(256);
    // Fields equal to their schema default are normally left out of a table; this writes them all
    // the same.
    builder.ForceDefaults(true);
    std::vector<flatbuffers::Offset<qv::UserIdentifier>> users;
    for (const auto& [tenant, user] : scenario.users)
        users.push_back(qv::CreateUserIdentifier(builder, builder.CreateString(tenant), builder.CreateString(user)));
    // A FlatBuffers builder cannot nest, so the strings, the user tables and this vector must be
    // complete before the result table is begun on the next line. Without users the vector is
    // present but empty.
    const auto userVector = builder.CreateVector(users);
    Builder result(builder);
    result.add_eventid(id);
    result.add_sdkState(static_cast<qv::SdkState>(scenario.sdkState));
    result.add_userIdentifiers(userVector);
    result.add_status(qv::StatusType::ok);
    return finishEvent(builder, result.Finish().Union(), number(id));
}

} // namespace

EventBuffer finishEvent(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<void> root, int32_t eventId)
{
    builder.Finish(root);
    // The builder fills its memory from the end towards the front, so the table starts offset
    // bytes into the allocation. With 256 bytes reserved and 56 used, the offset is 200 and the
    // size 56. The pointer kept is that of the whole allocation, since delete[] needs it, and
    // readers add the offset.
    std::size_t reserved = 0;
    std::size_t offset = 0;
    // The default allocator's buffers are released with delete[].
    uint8_t* data = builder.ReleaseRaw(reserved, offset);
    EventBuffer event;
    event.eventId = eventId;
    event.data.reset(data);
    event.size = reserved - offset;
    event.offset = offset;
    return event;
}

Outgoing eventMessage(EventBuffer event)
{
    Outgoing message;
    message.kind = Outgoing::Kind::event;
    message.event = std::move(event);
    return message;
}

Outgoing textMessage(std::string text)
{
    Outgoing message;
    message.kind = Outgoing::Kind::text;
    message.text = std::move(text);
    return message;
}

EventBuffer minimalEvent(int32_t eventId)
{
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    const auto start = builder.StartTable();
    // Field 0 is the event id. Its default is given as 0, so it is ForceDefaults that keeps the
    // field in the table for the id 0 too.
    builder.AddElement<int32_t>(flatbuffers::FieldIndexToOffset(0), eventId, 0);
    return finishEvent(builder, flatbuffers::Offset<void>(builder.EndTable(start)), eventId);
}

EventBuffer echoEvent(const std::string& payload)
{
    // Only a starting size, which the builder exceeds by growing. The payload is copied by its
    // length, so zero bytes within it survive.
    flatbuffers::FlatBufferBuilder builder(128 + payload.size());
    builder.ForceDefaults(true);
    const auto bytes = builder.CreateVector(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    const auto root = qv::CreateDevEchoEvent(builder, qv::EventId::DevEchoEvent, 0, bytes);
    return finishEvent(builder, root.Union(), number(qv::EventId::DevEchoEvent));
}

EventBuffer brokenEvent(int32_t eventId)
{
    EventBuffer event;
    event.eventId = eventId;
    event.size = 8;
    event.data = std::make_unique<uint8_t[]>(event.size);
    // FlatBuffers reads the first four bytes as a little-endian root offset, here 0x7ffffff0 in a
    // buffer of eight bytes. The other four are zero, because make_unique clears the array.
    const uint8_t rootOffset[4] = {0xf0, 0xff, 0xff, 0x7f};
    std::memcpy(event.data.get(), rootOffset, sizeof rootOffset);
    return event;
}

// Fills the map once; afterwards it is only read, through the one constant instance. An id
// registered here is never offered to the server by answer(), unless its handler does so itself,
// as the start and restart handlers do when the scenario does not script them.
Dispatcher::Dispatcher()
{
    // An event that fails verification leaves the reply port as it was, and in neither case is
    // anything sent back.
    m_handlers[number(qv::EventId::SetReplyPortEvent)] = [](const Request& request, Engine& engine) {
        if (const auto* event = verifiedRoot<qv::SetReplyPortEvent>(request))
            engine.setReplyPort(event->port());
        return std::vector<Outgoing>{};
    };
    m_handlers[number(qv::EventId::StartEvent)] = [](const Request& request, Engine& engine) {
        if (!engine.scenario().scriptedStart)
            return *engine.server().answer(request);
        std::vector<Outgoing> answers;
        // Even an unreadable event gets a message, so the sender is not left without any answer.
        if (verifiedRoot<qv::StartEvent>(request) == nullptr)
            answers.push_back(textMessage("The stand-in SDK cannot read the start event"));
        else
            answers.push_back(eventMessage(
                startResult<qv::StartResultEventBuilder>(qv::EventId::StartResultEvent, engine.scenario())));
        return answers;
    };
    m_handlers[number(qv::EventId::RestartEvent)] = [](const Request& request, Engine& engine) {
        if (!engine.scenario().scriptedStart)
            return *engine.server().answer(request);
        std::vector<Outgoing> answers;
        if (verifiedRoot<qv::RestartEvent>(request) == nullptr)
            answers.push_back(textMessage("The stand-in SDK cannot read the restart event"));
        else
            answers.push_back(eventMessage(
                startResult<qv::RestartResultEventBuilder>(qv::EventId::RestartResultEvent, engine.scenario())));
        return answers;
    };
    m_handlers[number(qv::EventId::GetStateEventEvent)] = [](const Request&, Engine&) {
        std::vector<Outgoing> answers;
        answers.push_back(eventMessage(minimalEvent(number(qv::EventId::IdleEvent))));
        return answers;
    };
    // The test channel: "report" answers with the stand-in's observations, anything else
    // comes back as it was sent.
    m_handlers[number(qv::EventId::DevEchoEvent)] = [](const Request& request, Engine& engine) {
        std::vector<Outgoing> answers;
        const auto* event = verifiedRoot<qv::DevEchoEvent>(request);
        std::string payload;
        // An unreadable event and one without a payload both count as an empty payload, which is
        // echoed as such.
        if (event != nullptr && event->payload() != nullptr)
            payload.assign(event->payload()->begin(), event->payload()->end());
        answers.push_back(eventMessage(echoEvent(payload == "report" ? engine.report() : payload)));
        return answers;
    };
    // An entry with no answers differs from no entry: without it, answer() would go on to the
    // server and could end with the text for synchronous requests.
    const auto unanswered = [](const Request&, Engine&) { return std::vector<Outgoing>{}; };
    m_handlers[number(qv::EventId::EnableOpenCensusTracingEvent)] = unanswered;
    m_handlers[number(qv::EventId::ConfigurationEvent)] = unanswered;
}

const Dispatcher& Dispatcher::instance()
{
    static const Dispatcher dispatcher;
    return dispatcher;
}

std::vector<Outgoing> Dispatcher::answer(const Request& request, Engine& engine) const
{
    const auto it = m_handlers.find(request.eventId);
    if (it != m_handlers.end())
        return it->second(request, engine);
    // Only a result without a value falls through to the text below. An empty list from the server
    // is an answer too and is returned as it is, even for a synchronous request.
    if (auto answers = engine.server().answer(request))
        return std::move(*answers);
    std::vector<Outgoing> answers;
    if (request.sync)
        answers.push_back(textMessage("The stand-in SDK has no answer to event " + std::to_string(request.eventId)));
    return answers;
}

} // namespace stand_in
