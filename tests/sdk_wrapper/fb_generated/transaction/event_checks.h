#pragma once

// Table-driven wire checks shared by the transaction/token/IAM and the data/HTTP/device
// event families. Each family lists its event types twice:
// - EventCase: the slot count its slot table states, the slots that a default object
//   form writes (slot 0 and every scalar) and the road it travels;
// - FilledCase: an object form with every field set, and the raw value that each slot
//   must hold on the wire. These are read back without the generated readers, so a
//   field in the wrong slot or of the wrong width fails here even when it round-trips.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "sdk_wrapper/fb_generated/helpers_generated.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"

namespace event_checks {

using sdk_wrapper::fb_generated::Builder;
using sdk_wrapper::fb_generated::EventId;
using sdk_wrapper::fb_generated::EventT;

struct EventCase
{
    EventId id;
    int slots;
    std::vector<int> written;                    // present slots of a default object form
    std::optional<std::vector<EventId>> answers; // asynchronous road; nullopt: synchronous
};

// A table whose slot `slot` holds `text`.
struct Nested
{
    int slot;
    std::string text;
};

// A vector of tables; element i holds texts[i] in slot `slot` (nullopt: slot absent).
struct NestedList
{
    int slot;
    std::vector<std::optional<std::string>> texts;
};

using Raw = std::variant<int32_t, uint32_t, int64_t, uint64_t, bool, std::string, std::vector<uint8_t>, Nested,
                         NestedList>;

inline Raw i32(int32_t v) { return v; }
inline Raw u32(uint32_t v) { return v; }
inline Raw i64(int64_t v) { return v; }
inline Raw u64(uint64_t v) { return v; }
inline Raw flag(bool v) { return v; }
inline Raw text(std::string v) { return v; }
inline Raw bytes(std::vector<uint8_t> v) { return v; }

using Maker = std::function<std::unique_ptr<EventT>()>;

struct FilledCase
{
    Maker make;
    std::vector<std::pair<int, Raw>> payload; // every slot from 2 on, with its raw value
};

// The trace context that every filled object form carries in slot 1.
inline constexpr const char* kTraceParent = "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01";

template <typename T, typename Fill>
FilledCase filled(Fill fill, std::vector<std::pair<int, Raw>> payload)
{
    return {[fill] {
                auto object = std::make_unique<T>();
                object->traceContext = sdk_wrapper::fb_generated::TraceContextT{kTraceParent, "vendor=1"};
                fill(*object);
                return std::unique_ptr<EventT>(std::move(object));
            },
            std::move(payload)};
}

template <typename T, typename Fill>
Maker maker(Fill fill)
{
    return [fill] {
        auto object = std::make_unique<T>();
        fill(*object);
        return std::unique_ptr<EventT>(std::move(object));
    };
}

template <typename T>
const T& as(const EventT& event)
{
    return dynamic_cast<const T&>(event);
}

const sdk_wrapper::fb_generated::EventTypeInfo* typeInfo(EventId id);
std::string eventName(EventId id);

std::vector<uint8_t> pack(const EventT& event);
std::unique_ptr<EventT> decode(EventId id, std::span<const uint8_t> bytes);

// Slots of the root table whose vtable entry is not 0.
std::vector<int> presentSlots(std::span<const uint8_t> bytes);
// Position of a root-table slot's value; 0 when absent.
std::size_t rootField(std::span<const uint8_t> bytes, int slot);
uint32_t rootUint32(std::span<const uint8_t> bytes, int slot);

// A finished buffer with one root table of `vtableSlots` entries; `add` writes fields.
std::vector<uint8_t> handBuilt(int vtableSlots, const std::function<void(Builder&)>& add);

// Checks that the root table's slot holds `expected`, reading the raw bytes.
void expectRaw(std::span<const uint8_t> bytes, int slot, const Raw& expected);

// The filled object form of a type from a family's list.
std::unique_ptr<EventT> filledObject(const std::vector<FilledCase>& cases, EventId id);

// Every two types of a group read each other's bytes: decoding one's packed bytes as
// the other and packing again gives the same bytes.
void expectOneLayout(const std::vector<FilledCase>& cases, const std::vector<EventId>& group);

// A scalar slot stored by hand: what the event reads from it, and what it packs back.
struct StoredScalar
{
    EventId id;
    int slot;
    int width; // 1 or 4
    uint32_t stored;
    int64_t (*read)(const EventT&);
    int64_t expected;
    uint32_t repacked;
};
void expectStoredScalar(const StoredScalar& row);

// An enumeration slot stored by hand: "" decodes, any other text is the StateError.
struct StoredEnum
{
    EventId id;
    int slot;
    int32_t value;
    std::string error;
};
void expectStoredEnum(const StoredEnum& row);

// A present but empty string, vector or table stays present and empty, never null.
struct EmptyField
{
    Maker make;
    int slot;
    bool table; // an empty nested table rather than a length-prefixed string or vector
};
void expectEmptyField(const EmptyField& row);

// An object form as the application builds it: the slots its packed table holds, and
// the raw values of some of them.
struct SentForm
{
    Maker make;
    std::vector<int> present;
    std::vector<std::pair<int, Raw>> raw;
};
void expectSentForm(const SentForm& row);

class EventSchema : public ::testing::TestWithParam<EventCase>
{
};

class FilledEvent : public ::testing::TestWithParam<FilledCase>
{
};

std::string caseName(const ::testing::TestParamInfo<EventCase>& info);
std::string filledName(const ::testing::TestParamInfo<FilledCase>& info);

void PrintTo(const EventCase& value, std::ostream* out);
void PrintTo(const FilledCase& value, std::ostream* out);

} // namespace event_checks
