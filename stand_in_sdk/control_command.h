#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace stand_in {

// One command of the control channel: a line holding a JSON object whose "command" names
// what to do and whose other members are its arguments, for example
//   {"command":"push-transaction","format":"new","timeout":60}
// Every command and its arguments are listed in controlCommandHelp().
struct ControlCommand
{
    using Value = std::variant<std::string, int64_t>;

    std::string name;
    std::map<std::string, Value> arguments;

    bool has(const std::string& key) const;
    // The argument's value, or `fallback` when it is absent.
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    int64_t number(const std::string& key, int64_t fallback = 0) const;
};

// Reads one command line. Raises std::invalid_argument, with a reason fit to show the
// sender, for anything but an object with a known command and only its own arguments of
// the right kind; a refused command changes nothing.
ControlCommand parseControlCommand(const std::string& line);

// A scenario file: a JSON object with optional "directives" (the text of
// QV_STAND_IN_SCENARIO, see scenario.h) and optional "steps", a list of control commands
// in their JSON form; a step with "after": <event id> runs once, right after the server
// has answered the first request of that id, the others when the server opens. Raises
// std::invalid_argument with the reason.
struct ScenarioStep
{
    int32_t after = 0;
    ControlCommand command;
};
struct ScenarioFile
{
    std::string directives;
    std::vector<ScenarioStep> steps;
};
ScenarioFile parseScenarioFile(const std::string& text);

// The commands with their arguments, one per line, for the tool's usage text.
std::string controlCommandHelp();

// The names of a command's arguments that hold numbers (the tool sends the others as texts).
bool controlArgumentIsNumber(const std::string& command, const std::string& argument);

} // namespace stand_in
