#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "control_command.h"
#include "server_state.h"

namespace stand_in {

// What a control command that changes only the stored state did: refused (the state is as
// it was) or carried out with a result to report (null for none).
struct StateCommandOutcome
{
    std::string refusal; // the reason, fit to show the sender; empty when carried out
    nlohmann::json result;
};

// Whether the command changes the stored state and nothing else (set-update,
// set-minimum-version, set-policy, advance-clock).
bool changesStateOnly(const std::string& command);

// Carries out such a command on `state`. Each holds the numbers it writes to the bounds
// the state file's reader takes (server_state.h), so a state it changes always reads back.
StateCommandOutcome applyStateCommand(ServerState& state, const ControlCommand& command);

} // namespace stand_in
