/*
 * Packs event objects, finds slots through the root table's vtable and compares the stored bytes
 * with expected values. A slot lookup gives an absolute position in the buffer, with 0 for an
 * absent slot; strings, vectors and nested tables need one more step along the offset stored
 * there. The row checkers then decode the same bytes and compare objects, so the wire form and the
 * object form are checked together. Bytes that an object form would not pack come from a
 * hand-driven builder. The parameterised tests at the end run once per case for a family that
 * instantiates them with its lists.
 */
#include "event_checks.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/wire_support.h"

namespace event_checks {

namespace fb = sdk_wrapper::fb_generated;

namespace {

// Joins several lambdas into one callable, so that std::visit picks the one whose parameter
// matches the alternative held.
template <typename... F>
struct Overloaded : F...
{
    using F::operator()...;
};
// Lets Overloaded{...} take the lambda types from its initialisers, since they have no names to
// write out.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Turns a slot number into an absolute position: the vtable entry counts from the start of the
// table, so an entry of 8 in a table at 20 gives 28. A real field cannot sit at 0, which leaves 0
// free to mean absent.
std::size_t fieldOf(std::span<const uint8_t> bytes, std::size_t table, int slot)
{
    // A vtable may end before the slot; testing this first keeps slotEntry within the vtable.
    if (slot >= wire::vtableEntries(bytes, table))
        return 0;
    const uint16_t entry = wire::slotEntry(bytes, table, slot);
    return entry == 0 ? 0 : table + entry;
}

// A stored offset counts from its own position, so 12 stored at 40 leads to 52.
std::size_t follow(std::span<const uint8_t> bytes, std::size_t at) { return at + wire::u32(bytes, at); }

// Expects the position of the length prefix, after follow(). Taking the length from the prefix
// keeps zero bytes inside the text and leaves out the terminator.
std::string stringAt(std::span<const uint8_t> bytes, std::size_t at)
{
    const uint32_t length = wire::u32(bytes, at);
    return std::string(reinterpret_cast<const char*>(bytes.data() + at + 4), length);
}

template <typename T>
T scalarAt(std::span<const uint8_t> bytes, std::size_t at)
{
    T value;
    // Copying avoids an unaligned read through a cast pointer. The bytes are taken in host order,
    // which matches the little-endian wire form on a little-endian host.
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// Takes the position of the nested table itself, after follow(). An absent slot gives nullopt and
// a present empty string gives "", so the two stay distinct in comparisons.
std::optional<std::string> nestedText(std::span<const uint8_t> bytes, std::size_t table, int slot)
{
    const std::size_t at = fieldOf(bytes, table, slot);
    if (at == 0)
        return std::nullopt;
    return stringAt(bytes, follow(bytes, at));
}

} // namespace

// Returns null for an id that has no event type, so callers test the result before using it.
const fb::EventTypeInfo* typeInfo(EventId id)
{
    const auto& types = fb::eventTypes();
    const auto it = std::find_if(types.begin(), types.end(), [id](const auto& info) { return info.id == id; });
    return it == types.end() ? nullptr : &*it;
}

// Has a fallback for ids without a type, such as Unknown7 for 7, so it can be used in traces and
// failure messages for any id.
std::string eventName(EventId id)
{
    const auto* info = typeInfo(id);
    return info ? std::string(info->name) : "Unknown" + std::to_string(static_cast<int>(id));
}

std::vector<uint8_t> pack(const EventT& event) { return wire::finished(event); }

// The caller's id selects the class, whatever slot 0 of the bytes says; expectOneLayout depends on
// this to read one type's bytes as another.
std::unique_ptr<EventT> decode(EventId id, std::span<const uint8_t> bytes)
{
    return fb::decodeEvent(static_cast<int64_t>(id), bytes);
}

// The slots come out in ascending order, so expected lists must be written in that order too.
std::vector<int> presentSlots(std::span<const uint8_t> bytes)
{
    std::vector<int> slots;
    const std::size_t table = wire::rootTable(bytes);
    for (int slot = 0; slot < wire::vtableEntries(bytes, table); ++slot) {
        if (wire::slotEntry(bytes, table, slot) != 0)
            slots.push_back(slot);
    }
    return slots;
}

std::size_t rootField(std::span<const uint8_t> bytes, int slot) { return fieldOf(bytes, wire::rootTable(bytes), slot); }

// An absent slot and a stored 0 both give 0 here; use rootField where the difference matters.
uint32_t rootUint32(std::span<const uint8_t> bytes, int slot)
{
    const std::size_t at = rootField(bytes, slot);
    return at == 0 ? 0 : wire::u32(bytes, at);
}

// Slots that add leaves out get a vtable entry of 0. FlatBuffers does not let strings, vectors or
// tables be created while a table is open, so add can write inline values but no children.
std::vector<uint8_t> handBuilt(int vtableSlots, const std::function<void(Builder&)>& add)
{
    Builder builder;
    const uint32_t start = builder.startTable();
    add(builder);
    builder.finishEvent(builder.endTable(start, vtableSlots));
    const auto* data = builder.GetBufferPointer();
    // The builder owns its buffer and goes away on return, so the bytes are copied out first.
    return {data, data + builder.GetSize()};
}

void expectRaw(std::span<const uint8_t> bytes, int slot, const Raw& expected)
{
    SCOPED_TRACE("slot " + std::to_string(slot));
    const std::size_t at = rootField(bytes, slot);
    // Ends this helper before position 0 is read as if it were the field. The calling test goes on
    // to its next check.
    ASSERT_NE(at, 0u) << "slot is absent";
    // The bool lambda must stay: without it a bool would promote to int32_t and four bytes would
    // be compared instead of one.
    std::visit(Overloaded{
                   [&](int32_t v) { EXPECT_EQ(scalarAt<int32_t>(bytes, at), v); },
                   [&](uint32_t v) { EXPECT_EQ(scalarAt<uint32_t>(bytes, at), v); },
                   [&](int64_t v) { EXPECT_EQ(scalarAt<int64_t>(bytes, at), v); },
                   [&](uint64_t v) { EXPECT_EQ(scalarAt<uint64_t>(bytes, at), v); },
                   [&](bool v) { EXPECT_EQ(bytes[at], v ? 1 : 0); },
                   [&](const std::string& v) { EXPECT_EQ(stringAt(bytes, follow(bytes, at)), v); },
                   [&](const std::vector<uint8_t>& v) {
                       // The slot holds an offset to the vector, which starts with a four-byte
                       // count; the elements follow at vector + 4.
                       const std::size_t vector = follow(bytes, at);
                       const uint32_t count = wire::u32(bytes, vector);
                       const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(vector + 4);
                       EXPECT_EQ(std::vector<uint8_t>(first, first + count), v);
                   },
                   [&](const Nested& v) { EXPECT_EQ(nestedText(bytes, follow(bytes, at), v.slot), v.text); },
                   [&](const NestedList& v) {
                       // The elements are four-byte offsets, each counted from its own position.
                       // Element 2 is stored at vector + 12 and is followed from there.
                       const std::size_t vector = follow(bytes, at);
                       const uint32_t count = wire::u32(bytes, vector);
                       // Leaves the lambda on a wrong count, so the loop below cannot index past
                       // the expected texts.
                       ASSERT_EQ(count, v.texts.size());
                       for (uint32_t i = 0; i < count; ++i)
                           EXPECT_EQ(nestedText(bytes, follow(bytes, vector + 4 + 4 * i), v.slot), v.texts[i])
                               << "element " << i;
                   },
               },
               expected);
}

// Builds objects in list order until one carries the id, and hands that fresh object to the
// caller. The result is null when the list has no match.
std::unique_ptr<EventT> filledObject(const std::vector<FilledCase>& cases, EventId id)
{
    for (const auto& c : cases) {
        auto object = c.make();
        if (object->eventid == id)
            return object;
    }
    // A fatal assertion needs a function returning void, so this records the failure and returns
    // null.
    ADD_FAILURE() << "no filled object form of " << eventName(id);
    return nullptr;
}

// Pairs each type with the whole group, itself included: a group of four gives 16 decodes. Equal
// bytes after repacking show that no slot was dropped, moved or changed in width.
void expectOneLayout(const std::vector<FilledCase>& cases, const std::vector<EventId>& group)
{
    for (const EventId from : group) {
        const auto object = filledObject(cases, from);
        ASSERT_NE(object, nullptr);
        const auto bytes = pack(*object);
        for (const EventId reader : group) {
            SCOPED_TRACE(eventName(from) + " read as " + eventName(reader));
            const auto other = decode(reader, bytes);
            EXPECT_EQ(other->className(), eventName(reader) + "T");
            EXPECT_EQ(other->eventid, from) << "slot 0 is present, so it is what counts";
            EXPECT_EQ(pack(*other), bytes);
        }
    }
}

void expectStoredScalar(const StoredScalar& row)
{
    SCOPED_TRACE(eventName(row.id) + " slot " + std::to_string(row.slot));
    // The vtable is just long enough for the slot under test. Slot 0 is not written unless it is
    // that slot, so the id then comes from the decode call.
    const auto bytes = handBuilt(row.slot + 1, [&](Builder& builder) {
        if (row.width == 1)
            builder.addScalar<uint8_t>(row.slot, static_cast<uint8_t>(row.stored));
        else
            builder.addScalar<uint32_t>(row.slot, row.stored);
    });
    const auto event = decode(row.id, bytes);
    // The reader returns int64_t, wide enough to tell -1 from 4294967295 for the same four stored
    // bytes.
    EXPECT_EQ(row.read(*event), row.expected);
    const auto again = pack(*event);
    // The position is looked up again because the repacked buffer has its own layout.
    const std::size_t at = rootField(again, row.slot);
    ASSERT_NE(at, 0u);
    if (row.width == 1)
        EXPECT_EQ(again[at], row.repacked);
    else
        EXPECT_EQ(wire::u32(again, at), row.repacked);
}

void expectStoredEnum(const StoredEnum& row)
{
    SCOPED_TRACE(eventName(row.id) + " slot " + std::to_string(row.slot) + " = " + std::to_string(row.value));
    const auto bytes =
        handBuilt(row.slot + 1, [&](Builder& builder) { builder.addScalar<int32_t>(row.slot, row.value); });
    // An empty error text marks an accepted value, which must also survive repacking.
    if (row.error.empty()) {
        const auto event = decode(row.id, bytes);
        EXPECT_EQ(rootUint32(pack(*event), row.slot), static_cast<uint32_t>(row.value));
        return;
    }
    try {
        // The decoded object is of no interest here, as the check lies in the exception. Another
        // exception type would leave this function and fail the test.
        decode(row.id, bytes);
        ADD_FAILURE() << "decoded an enumeration value outside its set";
    } catch (const common::StateError& error) {
        EXPECT_EQ(error.message(), row.error);
    }
}

void expectEmptyField(const EmptyField& row)
{
    const auto object = row.make();
    SCOPED_TRACE(std::string(object->className()) + " slot " + std::to_string(row.slot));
    const auto bytes = pack(*object);
    const std::size_t at = rootField(bytes, row.slot);
    ASSERT_NE(at, 0u) << "an empty value is present, not absent";
    const std::size_t target = follow(bytes, at);
    // A nested table is empty when none of its vtable entries is set, which also holds for a
    // vtable with no entries. Strings and vectors both start with a count, so one check serves
    // them.
    if (row.table) {
        for (int slot = 0; slot < wire::vtableEntries(bytes, target); ++slot)
            EXPECT_EQ(wire::slotEntry(bytes, target, slot), 0) << "nested slot " << slot;
    } else {
        EXPECT_EQ(wire::u32(bytes, target), 0u) << "length prefix";
    }
    const auto decoded = decode(object->eventid, bytes);
    EXPECT_TRUE(decoded->equals(*object));
}

void expectSentForm(const SentForm& row)
{
    const auto object = row.make();
    SCOPED_TRACE(std::string(object->className()));
    const auto bytes = pack(*object);
    // The list of present slots must match exactly, while the raw values below may cover just some
    // of them.
    EXPECT_EQ(presentSlots(bytes), row.present);
    for (const auto& [slot, raw] : row.raw)
        expectRaw(bytes, slot, raw);
    EXPECT_TRUE(decode(object->eventid, bytes)->equals(*object));
}

std::string caseName(const ::testing::TestParamInfo<EventCase>& info) { return eventName(info.param.id); }

std::string filledName(const ::testing::TestParamInfo<FilledCase>& info)
{
    // Builds an object merely to learn its class name: TriggerBannerEventT becomes
    // TriggerBannerEvent.
    std::string name(info.param.make()->className());
    name.pop_back(); // the object form's final T
    return name;
}

// GoogleTest finds this overload through the argument's namespace and prints the event name
// instead of the raw bytes of the case.
void PrintTo(const EventCase& value, std::ostream* out) { *out << eventName(value.id); }

void PrintTo(const FilledCase& value, std::ostream* out) { *out << value.make()->className(); }

// ---------------------------------------------------------------- every event type

TEST_P(EventSchema, DefaultObjectFormPacksAndDecodesByIdToAnEqualObject)
{
    const EventCase& c = GetParam();
    const auto* info = typeInfo(c.id);
    ASSERT_NE(info, nullptr) << "no event type for id " << static_cast<int>(c.id);
    EXPECT_EQ(info->slotCount, c.slots);

    const auto object = info->make();
    EXPECT_EQ(object->eventid, c.id);
    const auto bytes = pack(*object);
    // The vtable keeps its full length even where its last slots are absent, so this count is
    // separate from the list of written slots.
    EXPECT_EQ(wire::rootVtableEntries(bytes), c.slots);
    EXPECT_EQ(presentSlots(bytes), c.written) << "slot 0 and every scalar are written, nothing else";

    const auto decoded = decode(c.id, bytes);
    EXPECT_EQ(decoded->className(), std::string(info->name) + "T");
    EXPECT_TRUE(decoded->equals(*object));
}

TEST_P(EventSchema, TableWithoutSlotZeroReadsItsOwnIdAndTheDefaults)
{
    const EventCase& c = GetParam();
    const auto* info = typeInfo(c.id);
    ASSERT_NE(info, nullptr);
    // The reference object comes from make(), so a table with nothing in it must read back the
    // same defaults that a new object has.
    const auto defaults = info->make();
    // Full-length vtable with every entry 0, and a vtable too short to hold any slot.
    for (const int vtableSlots : {c.slots, 0}) {
        SCOPED_TRACE("vtable of " + std::to_string(vtableSlots) + " slots");
        const auto bytes = handBuilt(vtableSlots, [](Builder&) {});
        const auto decoded = decode(c.id, bytes);
        EXPECT_EQ(decoded->eventid, c.id);
        EXPECT_TRUE(decoded->equals(*defaults));
    }
}

TEST_P(EventSchema, TravelsOnTheRoadOfItsExpectedAnswers)
{
    const EventCase& c = GetParam();
    // A null pointer and an empty list differ: null means the synchronous road, while an empty
    // list is an asynchronous event with no expected answers, as for StartTransactionEvent.
    const auto* answers = fb::expectedAnswers(c.id);
    if (!c.answers) {
        EXPECT_EQ(answers, nullptr) << "goes by the synchronous road";
        return;
    }
    ASSERT_NE(answers, nullptr);
    EXPECT_EQ(*answers, *c.answers);
}

// ---------------------------------------------------------------- filled object forms

TEST_P(FilledEvent, EverySlotHoldsItsFieldAtItsWidth)
{
    const auto object = GetParam().make();
    const auto bytes = pack(*object);
    const int slots = wire::rootVtableEntries(bytes);

    // The payload starts at slot 2, because slots 0 and 1 are checked separately below for every
    // case.
    std::vector<int> listed{0, 1};
    for (const auto& [slot, raw] : GetParam().payload)
        listed.push_back(slot);
    std::vector<int> all(slots);
    for (int slot = 0; slot < slots; ++slot)
        all[slot] = slot;
    EXPECT_EQ(listed, all) << "the case names every slot of the table, in order";
    EXPECT_EQ(presentSlots(bytes), all) << "a filled object form writes every slot";

    expectRaw(bytes, 0, i32(static_cast<int32_t>(object->eventid)));
    expectRaw(bytes, 1, Nested{0, kTraceParent});
    for (const auto& [slot, raw] : GetParam().payload)
        expectRaw(bytes, slot, raw);
}

TEST_P(FilledEvent, DecodesToAnEqualObjectThatOwnsItsValues)
{
    const auto object = GetParam().make();
    auto bytes = pack(*object);
    const auto decoded = decode(object->eventid, bytes);
    EXPECT_TRUE(decoded->equals(*object));

    // Overwriting comes before freeing, because freed memory could still hold the old values and
    // hide a view into it.
    std::fill(bytes.begin(), bytes.end(), uint8_t{0xA5});
    bytes.clear();
    bytes.shrink_to_fit();
    EXPECT_TRUE(decoded->equals(*object)) << "strings and byte vectors are copies, not views of the buffer";
    EXPECT_TRUE(decoded->clone()->equals(*object));
}

TEST_P(FilledEvent, TextFormNamesTheClassOnly)
{
    const auto object = GetParam().make();
    EXPECT_EQ(object->toString(), "Instance of '" + std::string(object->className()) + "'");
    EXPECT_EQ(decode(object->eventid, pack(*object))->toString(), object->toString());
}

TEST_P(FilledEvent, CutShortBytesFailOnlyWithReadErrors)
{
    const auto object = GetParam().make();
    const auto bytes = pack(*object);
    // Tries each length from 0 up to one byte short of the whole buffer.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // A copy of its own, so that a read past the cut is a read past an allocation.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        // A cut table may decode or raise one of the two listed types; another exception leaves
        // the loop and fails the test.
        try {
            decode(object->eventid, cut);
        } catch (const common::Error&) {
        } catch (const common::Exception&) {
        }
    }
}

} // namespace event_checks
