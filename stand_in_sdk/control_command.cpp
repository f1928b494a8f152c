/*
 * Turns JSON text into checked control commands, both for single command lines and for scenario
 * files. One static table of command specifications drives the lookup, the argument checks, the
 * usage text and the question whether an argument is numeric, so a new row reaches all of them at
 * once. The steps of a scenario file are dumped back to text and sent through the command-line
 * parser, and so obey the same rules. Both parsers build their result locally and raise
 * std::invalid_argument at the first problem, so a caller gets a complete result or none. Nothing
 * here carries a command out.
 */
#include "control_command.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace stand_in {

namespace {

// Decides which JSON type the parser accepts and which alternative of ControlCommand::Value it
// stores: a text becomes a std::string, a number an int64_t. Neither is converted to the other on
// the way in, so "timeout":"60" is refused where "timeout":60 is taken.
enum class Kind
{
    text,
    number,
};

// The table below fills these members by position, so their order is part of its notation. A new
// member fits in without touching the rows if it goes last and has a default, as choices does. The
// choices count for texts only; neither the parser nor the usage text looks at them for a number.
struct Argument
{
    const char* name;
    Kind kind;
    bool required;
    const char* help;
    std::vector<const char*> choices = {}; // the texts it takes; empty: any
};

// Rows hold pointers to string literals, which live as long as the program, so names may be handed
// on without copying.
struct CommandSpec
{
    const char* name;
    std::vector<Argument> arguments;
    const char* help;
};

// 64 KiB, that is 65536 bytes: a line of exactly this size is still read, one byte more is refused
// before any JSON is parsed. It also bounds each step of a scenario file in its dumped form, but
// not the file as a whole.
constexpr std::size_t kLongestLine = 64 * 1024;

// Built on the first call and constant from then on, so pointers to its rows stay valid; the usage
// text follows its order. The parser enforces kind, presence and choices only. Ranges and defaults
// that appear in the help strings are wording to it: {"command":"connection","state":9} parses,
// although the help speaks of -1 to 7.
const std::vector<CommandSpec>& commands()
{
    static const std::vector<CommandSpec> list{
        {"status", {}, "the server's state in short: folder, users, pending transaction"},
        {"list-users", {}, "the activated users with their counters and locks"},
        {"list-contracts", {}, "the open activation contracts (codes are shown)"},
        {"issue-code",
         {{"tenant", Kind::text, true, "tenant id"},
          {"user", Kind::text, true, "user id (contract number)"},
          {"code", Kind::text, false, "the activation code; a random six-digit code when absent"},
          {"expires-in", Kind::number, false, "seconds until the code expires; 0 never (default 86400)"},
          {"token", Kind::text, false, "a token for a token activation"},
          {"email", Kind::text, false, "the user's e-mail address for the token claims"}},
         "issues an activation contract for a new user and prints its code"},
        {"issue-auth-code",
         {{"kind", Kind::text, true,
           "the sign-in the code ends: sign-in (the server-driven one, with its client) or token-login",
           {"sign-in", "token-login"}},
          {"tenant", Kind::text, true, "tenant id"},
          {"user", Kind::text, true, "user id"},
          {"client", Kind::text, false,
           "the client id of the server-driven flow the code ends, which its request must name; a token login "
           "takes none"},
          {"email", Kind::text, false, "e-mail claim"},
          {"given-name", Kind::text, false, "given-name claim"},
          {"family-name", Kind::text, false, "family-name claim"},
          {"code", Kind::text, false, "the authorisation code; random when absent; refused while pending"},
          {"access-token", Kind::text, false, "the access token the sign-in gives; random when absent"}},
         "issues an authorisation code, bound to this user, that only its kind of sign-in takes, once, within ten "
         "minutes (of at most 64 pending codes, a new one pushes out the oldest): the set-authorisation-code "
         "request with its client (signing in activates the user on this device when it is not yet), or the "
         "token login of exactly this user"},
        {"push-transaction",
         {{"format", Kind::text, false, "old, new or plain (default old)"},
          {"text", Kind::text, false, "the transaction text itself, instead of the format's sample"},
          {"timeout", Kind::number, false, "seconds to answer (default 120)"},
          {"answer-delay", Kind::number, false, "seconds from the user's answer to the transaction's end (default 0)"},
          {"lost-first", Kind::number, false,
           "1: a lost connection is reported at the answer, the real end after answer-delay"}},
         "pushes a transaction banner"},
        {"push-message",
         {{"title", Kind::text, false, "title"},
          {"nonce", Kind::text, false, "nonce"},
          {"instruction", Kind::text, false, "instruction"},
          {"timeout", Kind::number, false, "seconds (default 60)"},
          {"text", Kind::text, false, "the whole display-message text instead"}},
         "pushes a display-message banner"},
        {"push-unsupported", {}, "pushes a banner of the type the application does not support"},
        {"confirm", {}, "ends the pending transaction as confirmed elsewhere"},
        {"decline", {}, "ends the pending transaction as declined"},
        {"expire", {}, "ends the pending transaction with its time-out"},
        {"drop", {}, "drops the connection: the server goes offline and the transaction ends"},
        {"connection", {{"state", Kind::number, true, "connection state, -1 to 7"}}, "pushes a connection state"},
        {"runtime-error",
         {{"code", Kind::number, true, "error code"}, {"message", Kind::text, false, "message"}},
         "pushes a runtime error"},
        {"login-prompt", {}, "pushes a login prompt with the activated users"},
        {"lock-user", {{"tenant", Kind::text, true, "tenant id"}, {"user", Kind::text, true, "user id"}},
         "locks a user for good"},
        {"unlock-user", {{"tenant", Kind::text, true, "tenant id"}, {"user", Kind::text, true, "user id"}},
         "unlocks a user and clears its counters"},
        {"set-update",
         {{"update-url", Kind::text, false, "installer address (absent: no update)"},
          {"info-url", Kind::text, false, "information address"},
          {"digest", Kind::text, false, "SHA-256 of the installer, hexadecimal"},
          {"expires-in", Kind::number, false, "seconds the update stays available"},
          {"status", Kind::number, false, "status of the answer (default 0)"},
          {"type", Kind::number, false, "update type (default 0)"},
          {"offer", Kind::text, false,
           "what activations and PIN logins then answer: available (done, status 1), necessary (refused, 8)"}},
         "sets the update information"},
        {"set-minimum-version",
         {{"major", Kind::number, true, "major"},
          {"minor", Kind::number, false, "minor"},
          {"build", Kind::number, false, "build"}},
         "refuses activations of older application versions"},
        {"set-policy",
         {{"max-attempts", Kind::number, false, "wrong PINs until the user is locked"},
          {"lock-after", Kind::number, false, "every n-th wrong PIN starts a time lock (0: never)"},
          {"lock-seconds", Kind::number, false, "length of a time lock"}},
         "changes the PIN policy"},
        {"advance-clock", {{"seconds", Kind::number, true, "seconds, at most 4294967296"}},
         "moves the server's clock on, to an offset of at most 1099511627776 seconds in all"},
        {"reset", {}, "forgets every user, contract, entry and property"},
    };
    return list;
}

// "a|b|c"
std::string choicesText(const Argument& argument)
{
    // The bar is added only once there is text before it, so the choices sign-in and token-login
    // give "sign-in|token-login", and an empty list gives an empty text.
    std::string text;
    for (const char* choice : argument.choices)
        text += (text.empty() ? "" : "|") + std::string(choice);
    return text;
}

// Exact, case-sensitive search; null means that there is no such command. The result points into
// the static table, so callers may hold on to it but do not own it.
const CommandSpec* find(const std::string& name)
{
    for (const auto& spec : commands()) {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

} // namespace

// Tells an absent argument from one that is present but empty or zero. The parser's check for
// required arguments rests on this, so "tenant":"" counts as given.
bool ControlCommand::has(const std::string& key) const
{
    return arguments.count(key) > 0;
}

// Works for both kinds: an argument stored as the number 60 comes back as "60". The fallback
// stands for absence only; an empty text that was sent is returned empty.
std::string ControlCommand::text(const std::string& key, const std::string& fallback) const
{
    const auto it = arguments.find(key);
    if (it == arguments.end())
        return fallback;
    if (const auto* value = std::get_if<std::string>(&it->second))
        return *value;
    return std::to_string(std::get<int64_t>(it->second));
}

// Does not mirror text(): an argument stored as a text gives the fallback, even if it consists of
// digits. A caller therefore cannot tell a missing argument from one of the wrong kind here, and
// needs has() for that.
int64_t ControlCommand::number(const std::string& key, int64_t fallback) const
{
    const auto it = arguments.find(key);
    if (it == arguments.end())
        return fallback;
    if (const auto* value = std::get_if<int64_t>(&it->second))
        return *value;
    return fallback;
}

// Checks run from the general to the particular: length, JSON, shape, command name, then each
// member against the command's row, and the required arguments last. Each step relies on the ones
// before it; the member loop, for instance, uses the row that the name lookup found.
ControlCommand parseControlCommand(const std::string& line)
{
    if (line.size() > kLongestLine)
        throw std::invalid_argument("the command is longer than " + std::to_string(kLongestLine) + " bytes");
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception&) {
        // The JSON library's own message is dropped, so broken JSON and valid JSON of another
        // shape, such as [1], give the sender the same reason.
        throw std::invalid_argument("the command is not a JSON object");
    }
    if (!root.is_object())
        throw std::invalid_argument("the command is not a JSON object");
    // The type is tested along with the presence, because get<std::string>() below would raise a
    // JSON exception, not std::invalid_argument, for a number or null.
    const auto name = root.find("command");
    if (name == root.end() || !name->is_string())
        throw std::invalid_argument("the command has no \"command\" text");
    const CommandSpec* spec = find(name->get<std::string>());
    if (spec == nullptr)
        throw std::invalid_argument("unknown command \"" + name->get<std::string>() + "\"");

    ControlCommand command;
    command.name = spec->name;
    for (const auto& [key, value] : root.items()) {
        // This member has been used for the lookup already; no row lists it as an argument, so
        // without the skip every command would be refused.
        if (key == "command")
            continue;
        const Argument* argument = nullptr;
        for (const auto& candidate : spec->arguments) {
            if (key == candidate.name)
                argument = &candidate;
        }
        // A misspelt optional argument is reported rather than passed over: "timout" with
        // push-transaction ends here instead of quietly leaving the timeout unset.
        if (argument == nullptr)
            throw std::invalid_argument(command.name + " takes no argument \"" + key + "\"");
        if (argument->kind == Kind::text) {
            if (!value.is_string())
                throw std::invalid_argument(command.name + ": \"" + key + "\" must be a text");
            const std::string text = value.get<std::string>();
            // An empty list lets any text through. Otherwise one choice must match exactly, so
            // "Sign-In" is refused for the kind of issue-auth-code, with both valid spellings in
            // the reason.
            if (!argument->choices.empty()
                && std::none_of(argument->choices.begin(), argument->choices.end(),
                                [&](const char* choice) { return text == choice; }))
                throw std::invalid_argument(command.name + ": \"" + key + "\" must be " + choicesText(*argument));
            command.arguments[key] = text;
        } else {
            // is_number_integer() covers signed and unsigned values but not 60.0, which JSON reads
            // as a floating-point number. The second test keeps out values above
            // 9223372036854775807, which do not fit int64_t: 18446744073709551615 would otherwise
            // be stored as -1.
            if (!value.is_number_integer()
                || (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)))
                throw std::invalid_argument(command.name + ": \"" + key + "\" must be a whole number");
            command.arguments[key] = value.get<int64_t>();
        }
    }
    // Can only be decided after the loop, since the members may come in any order. The first gap
    // in table order is the one reported: lock-user with neither argument says that it needs
    // "tenant".
    for (const auto& argument : spec->arguments) {
        if (argument.required && !command.has(argument.name))
            throw std::invalid_argument(command.name + " needs \"" + argument.name + "\"");
    }
    return command;
}

// Both members are optional, so {} gives an empty ScenarioFile, while a member of any other name
// is refused. The directives are checked for being a text and stored as they are; their content is
// not looked at here.
ScenarioFile parseScenarioFile(const std::string& text)
{
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw std::invalid_argument(std::string("the scenario file is not JSON: ") + error.what());
    }
    if (!root.is_object())
        throw std::invalid_argument("the scenario file is not a JSON object");
    ScenarioFile file;
    for (const auto& [key, value] : root.items()) {
        if (key == "directives") {
            if (!value.is_string())
                throw std::invalid_argument("\"directives\" must be a text");
            file.directives = value.get<std::string>();
        } else if (key == "steps") {
            if (!value.is_array())
                throw std::invalid_argument("\"steps\" must be a list");
            // Steps are counted from zero in the reasons, so a problem in the first one reads
            // "step 0: ...".
            std::size_t index = 0;
            // Each step is taken as a copy because "after" is erased from it below, which the
            // constant list would not allow.
            for (auto step : value) {
                const std::string where = "step " + std::to_string(index++) + ": ";
                if (!step.is_object())
                    throw std::invalid_argument(where + "not an object");
                ScenarioStep parsed;
                if (step.contains("after")) {
                    const auto& after = step["after"];
                    // The bounds, 0 to 2147483647, make the cast to int32_t below lossless. Zero
                    // is also the default of ScenarioStep::after, so "after":0 means the same as
                    // leaving the member out.
                    if (!after.is_number_integer() || after.get<int64_t>() < 0 || after.get<int64_t>() > INT32_MAX)
                        throw std::invalid_argument(where + "\"after\" must be an event id");
                    parsed.after = static_cast<int32_t>(after.get<int64_t>());
                    // "after" belongs to the scenario file and to no command, so the parser would
                    // refuse it as an unknown argument. It must go after the value has been read,
                    // because the reference above points into the step.
                    step.erase("after");
                }
                try {
                    // Going through text again gives a step exactly the checks of a command line.
                    // A refusal is raised anew with the step's position in front, for example:
                    // step 2: unknown command "x".
                    parsed.command = parseControlCommand(step.dump());
                } catch (const std::invalid_argument& error) {
                    throw std::invalid_argument(where + error.what());
                }
                file.steps.push_back(std::move(parsed));
            }
        } else {
            throw std::invalid_argument("the scenario file has no member \"" + key + "\"");
        }
    }
    return file;
}

// Required arguments stand bare and optional ones in brackets: set-minimum-version major=<n>
// [minor=<n>] [build=<n>]. The command's help follows on an indented line of its own.
std::string controlCommandHelp()
{
    std::string help;
    for (const auto& spec : commands()) {
        help += "  ";
        help += spec.name;
        for (const auto& argument : spec.arguments) {
            help += argument.required ? " " : " [";
            help += argument.name;
            // A number shows as <n>, a free text as <text>, and a text with choices shows the
            // choices themselves, as in kind=sign-in|token-login.
            help += argument.kind == Kind::number ? "=<n>"
                  : argument.choices.empty()      ? "=<text>"
                                                  : "=" + choicesText(argument);
            if (!argument.required)
                help += "]";
        }
        help += "\n      ";
        help += spec.help;
        help += "\n";
    }
    return help;
}

// False covers three cases: a text argument, an unknown argument and an unknown command. The last
// two are not reported here; parseControlCommand refuses them with a reason once the command is
// sent.
bool controlArgumentIsNumber(const std::string& command, const std::string& argument)
{
    const CommandSpec* spec = find(command);
    if (spec == nullptr)
        return false;
    for (const auto& candidate : spec->arguments) {
        if (argument == candidate.name)
            return candidate.kind == Kind::number;
    }
    return false;
}

} // namespace stand_in
