// Reads fuzzed text as one line of the stand-in's control channel and as a scenario file. The reader may only
// refuse with std::invalid_argument; a command it accepts must name a known command and
// read the same again from its own JSON form. A command that changes only the stored state
// is carried out on a fresh state and on one at the reader's bounds: what it writes must
// read back, and a refused one must change nothing. An authorisation code the command
// issues must be taken by its own kind of sign-in alone, and only once.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "auth_codes.h"
#include "control_command.h"
#include "server_state.h"
#include "state_commands.h"

namespace {

stand_in::ServerState atTheBounds()
{
    stand_in::ServerState state;
    state.policy = {stand_in::kMostAttempts, stand_in::kLargestLockAfter, stand_in::kLongestLockSeconds};
    state.clockOffset = stand_in::kLargestClockOffset;
    state.minimumVersion = {INT32_MAX, INT32_MAX, INT32_MAX};
    return state;
}

// Carries the command out on `state`; traps when the state no longer reads back or a
// refusal changed it.
void carryOut(stand_in::ServerState& state, const stand_in::ControlCommand& command)
{
    if (!stand_in::changesStateOnly(command.name))
        return;
    const std::string before = stand_in::serializeState(state);
    const auto outcome = stand_in::applyStateCommand(state, command);
    const std::string after = stand_in::serializeState(state);
    if (!outcome.refusal.empty() && after != before)
        __builtin_trap();
    try {
        if (stand_in::serializeState(stand_in::parseState(after)) != after)
            __builtin_trap();
    } catch (const std::invalid_argument&) {
        __builtin_trap();
    }
}

// Issues the code and tries every way to redeem it; traps when one that is not its own
// sign-in's takes it, when its own does not, or when it is taken twice.
void issueAndRedeem(const stand_in::ControlCommand& command)
{
    if (command.name != "issue-auth-code")
        return;
    constexpr int64_t kNow = 1'800'000'000;
    stand_in::AuthCodes codes;
    const auto outcome = stand_in::issueAuthCode(codes, command, "fresh-code", kNow);
    if (!outcome.refusal.empty()) {
        if (codes.pending() != 0)
            __builtin_trap();
        return;
    }
    const std::string tenant = command.text("tenant");
    const std::string user = command.text("user");
    const std::string client = command.text("client");
    const bool tokenLogin = command.text("kind") == "token-login";
    if (outcome.code.empty() || (!tokenLogin && client.empty()))
        __builtin_trap();
    const bool expiredTaken = [&] {
        stand_in::AuthCodes copy = codes;
        const int64_t late = kNow + stand_in::AuthCodes::kLifetimeSeconds + 1;
        return copy.redeemFor(outcome.code, tenant, user, late) || copy.redeem(outcome.code, tenant, client, late);
    }();
    if (expiredTaken)
        __builtin_trap();
    if (codes.redeem(outcome.code, tenant + "x", client, kNow) || codes.redeem(outcome.code, tenant, client + "x", kNow)
        || codes.redeemFor(outcome.code, tenant, user + "x", kNow))
        __builtin_trap();
    const bool wrongKind = tokenLogin ? codes.redeem(outcome.code, tenant, client, kNow).has_value()
                                      : codes.redeemFor(outcome.code, tenant, user, kNow);
    const bool ownKind = tokenLogin ? codes.redeemFor(outcome.code, tenant, user, kNow)
                                    : codes.redeem(outcome.code, tenant, client, kNow).has_value();
    const bool again = codes.redeemFor(outcome.code, tenant, user, kNow)
                    || codes.redeem(outcome.code, tenant, client, kNow).has_value();
    if (wrongKind || !ownKind || again)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    try {
        const auto command = stand_in::parseControlCommand(line);
        nlohmann::json again{{"command", command.name}};
        for (const auto& [key, value] : command.arguments) {
            if (const auto* text = std::get_if<std::string>(&value))
                again[key] = *text;
            else
                again[key] = std::get<int64_t>(value);
        }
        const auto reread = stand_in::parseControlCommand(again.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (reread.name != command.name || reread.arguments.size() != command.arguments.size())
            __builtin_trap();
        stand_in::ServerState fresh;
        carryOut(fresh, command);
        stand_in::ServerState bounded = atTheBounds();
        carryOut(bounded, command);
        issueAndRedeem(command);
    } catch (const std::invalid_argument&) {
    }
    // The same text as a scenario file, whose steps are control commands run one after another.
    try {
        const auto scenario = stand_in::parseScenarioFile(line);
        stand_in::ServerState state;
        for (const auto& step : scenario.steps) {
            carryOut(state, step.command);
            issueAndRedeem(step.command);
        }
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
