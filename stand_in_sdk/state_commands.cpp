/*
 * Carries out the control commands that touch nothing but the stored state. applyStateCommand
 * picks a setter by the command's name; the setter reads its numbers as 64-bit values, checks
 * them, and writes to the state only after the last check, so a refusal changes nothing. Callers
 * ask changesStateOnly first, because the dispatcher takes a name it does not compare for
 * advance-clock.
 */
#include "state_commands.h"

#include <cassert>
#include <climits>
#include <cstdint>

#include <sodium.h>

namespace stand_in {

namespace {

using Json = nlohmann::json;

// The status numbers an offered update makes activations and PIN logins answer.
constexpr int32_t kUpdateAvailable = 1;
constexpr int32_t kUpdateNecessary = 8;
// One advance at most: a step of a scenario or the tool, not a way to reach the bound.
constexpr int64_t kLargestClockStep = int64_t{1} << 32;

StateCommandOutcome refused(std::string reason)
{
    return {std::move(reason), nullptr};
}

// Replaces the stored update as a whole: an argument left out falls back to its default, not to
// the earlier update's value. Without update-url the stored update is removed.
StateCommandOutcome setUpdate(ServerState& state, const ControlCommand& command)
{
    if (!command.has("update-url")) {
        state.update.reset();
        return {};
    }
    UpdateInformation update;
    update.updateUrl = command.text("update-url");
    update.infoUrl = command.text("info-url");
    const std::string digest = command.text("digest");
    if (!digest.empty()) {
        if (digest.size() != 64)
            return refused("the digest must be 64 hexadecimal digits");
        update.digest.resize(32);
        std::size_t length = 0;
        // Two digits make one byte, so 64 digits fill the 32 bytes exactly. With no characters to
        // ignore and no end pointer, sodium_hex2bin fails on the first character that is not a
        // hexadecimal digit.
        if (sodium_hex2bin(reinterpret_cast<unsigned char*>(update.digest.data()), 32, digest.data(), digest.size(),
                           nullptr, &length, nullptr)
                != 0
            || length != 32)
            return refused("the digest must be 64 hexadecimal digits");
    }
    const int64_t expiresIn = command.number("expires-in", 0);
    const int64_t statusNumber = command.number("status", 0);
    const int64_t type = command.number("type", 0);
    // The ranges are checked before the casts below, which would otherwise cut a number silently:
    // an expires-in of 4294967296 would be stored as 0.
    if (expiresIn < 0 || expiresIn > UINT32_MAX || statusNumber < 0 || statusNumber > kLargestUpdateStatus
        || type < INT32_MIN || type > INT32_MAX)
        return refused("a number of the update information is out of range");
    update.expiresInSeconds = static_cast<uint32_t>(expiresIn);
    update.status = static_cast<int32_t>(statusNumber);
    update.updateType = static_cast<int32_t>(type);
    // With "none", or without the argument, update.offer keeps the value it was constructed with.
    const std::string offer = command.text("offer", "none");
    if (offer == "available")
        update.offer = kUpdateAvailable;
    else if (offer == "necessary")
        update.offer = kUpdateNecessary;
    else if (offer != "none")
        return refused("\"offer\" is none, available or necessary");
    state.update = update;
    return {};
}

StateCommandOutcome setMinimumVersion(ServerState& state, const ControlCommand& command)
{
    std::vector<int32_t> version;
    // The order of the keys is the order of the stored parts. A part left out counts as 0, so
    // major=2 alone stores 2, 0, 0.
    for (const char* key : {"major", "minor", "build"}) {
        const int64_t value = command.number(key, 0);
        if (value < 0 || value > INT32_MAX)
            return refused(std::string("\"") + key + "\" is out of range");
        version.push_back(static_cast<int32_t>(value));
    }
    state.minimumVersion = version;
    return {};
}

StateCommandOutcome setPolicy(ServerState& state, const ControlCommand& command)
{
    // The current policy supplies the defaults, so a command changes only what it names:
    // lock-after=3 alone leaves max-attempts and lock-seconds as they are. All three are checked
    // before the first is written.
    const int64_t maxAttempts = command.number("max-attempts", state.policy.maxAttempts);
    const int64_t lockAfter = command.number("lock-after", state.policy.lockAfter);
    const int64_t lockSeconds = command.number("lock-seconds", state.policy.lockSeconds);
    if (maxAttempts < 1 || maxAttempts > kMostAttempts || lockAfter < 0 || lockAfter > kLargestLockAfter
        || lockSeconds < 0 || lockSeconds > kLongestLockSeconds)
        return refused("a number of the policy is out of range");
    state.policy.maxAttempts = static_cast<int32_t>(maxAttempts);
    state.policy.lockAfter = static_cast<int32_t>(lockAfter);
    state.policy.lockSeconds = static_cast<int32_t>(lockSeconds);
    return {};
}

// Moves the clock forward only, as negative steps are refused. The result reports the new total
// offset, not the step.
StateCommandOutcome advanceClock(ServerState& state, const ControlCommand& command)
{
    const int64_t seconds = command.number("seconds");
    if (seconds < 0 || seconds > kLargestClockStep)
        return refused("the seconds must lie between 0 and " + std::to_string(kLargestClockStep));
    // The reader refuses an offset past the bound, and a state it cannot read stops the
    // next start: the move that would pass it is refused instead.
    const int64_t room = kLargestClockOffset - state.clockOffset;
    // A step that uses up the room exactly is accepted: with 10 seconds left, 10 passes and 11 is
    // refused.
    if (seconds > room)
        return refused("the clock may move on at most " + std::to_string(room)
                       + " seconds more: the server's clock offset may not pass "
                       + std::to_string(kLargestClockOffset) + " seconds");
    state.clockOffset += seconds;
    return {{}, Json{{"clockOffset", state.clockOffset}}};
}

} // namespace

// Names the same commands as applyStateCommand; a new one has to be added in both places.
bool changesStateOnly(const std::string& command)
{
    return command == "set-update" || command == "set-minimum-version" || command == "set-policy"
           || command == "advance-clock";
}

StateCommandOutcome applyStateCommand(ServerState& state, const ControlCommand& command)
{
    // The check is gone in builds with NDEBUG, and a foreign command would then reach
    // advanceClock, so callers must keep to changesStateOnly.
    assert(changesStateOnly(command.name));
    if (command.name == "set-update")
        return setUpdate(state, command);
    if (command.name == "set-minimum-version")
        return setMinimumVersion(state, command);
    if (command.name == "set-policy")
        return setPolicy(state, command);
    return advanceClock(state, command);
}

} // namespace stand_in
