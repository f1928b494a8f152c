/*
 * Turns the scenario text into a Scenario value in a single pass: the text is cut at ';', a
 * directive at its first '=', and the value at '|' or ',' down to single actions. Text that cannot
 * be read ends in std::invalid_argument, so no half-filled Scenario leaves parse. responseTo only
 * reads the finished value; the caller counts how often an event id has occurred.
 */
#include "scenario.h"

#include <cstdlib>
#include <stdexcept>

namespace stand_in {

namespace {

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result has at least one element. parse skips an empty directive, while number and action refuse
// an empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

int64_t number(const std::string& text, const std::string& directive)
{
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, 10);
        // stoll stops at the first character it cannot use, so "12x" would pass as 12 without this
        // check. Empty and overflowing texts make stoll throw instead; both failures end in the
        // throw below, which names the directive.
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("not a number in '" + directive + "': " + text);
}

Action action(const std::string& text, const std::string& directive)
{
    // Only the first colon separates, so "text:a:b" carries "a:b". Without a colon the whole text
    // is the name and the argument stays empty.
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    Action result;
    if (name == "answer") {
        result.kind = Action::Kind::answer;
    } else if (name == "silent") {
        result.kind = Action::Kind::silent;
    } else if (name == "text") {
        result.kind = Action::Kind::text;
        result.text = argument;
    } else if (name == "words") {
        result.kind = Action::Kind::words;
        // A missing argument arrives as an empty text, which number refuses: "words" alone is an
        // error, whereas "text" alone is an empty message.
        result.count = number(argument, directive);
    } else if (name == "null") {
        result.kind = Action::Kind::null;
    } else if (name == "post") {
        result.kind = Action::Kind::post;
        result.count = number(argument, directive);
    } else if (name == "echo") {
        result.kind = Action::Kind::echo;
        result.text = argument;
    } else if (name == "broken") {
        result.kind = Action::Kind::broken;
        result.count = number(argument, directive);
    } else if (name == "delay") {
        result.kind = Action::Kind::delay;
        result.count = number(argument, directive);
    } else {
        throw std::invalid_argument("unknown action in '" + directive + "': " + name);
    }
    return result;
}

} // namespace

Scenario Scenario::parse(const std::string& text)
{
    Scenario scenario;
    for (const auto& directive : split(text, ';')) {
        if (directive.empty())
            continue;
        const auto equals = directive.find('=');
        if (equals == std::string::npos)
            throw std::invalid_argument("no '=' in '" + directive + "'");
        const std::string key = directive.substr(0, equals);
        const std::string value = directive.substr(equals + 1);
        if (key == "factory") {
            scenario.factoryCode = static_cast<int32_t>(number(value, directive));
        } else if (key == "bindings") {
            // Clears the default ids first; otherwise the listed ones would be appended to them.
            scenario.bindings.clear();
            for (const auto& id : split(value, ','))
                scenario.bindings.push_back(static_cast<int32_t>(number(id, directive)));
        } else if (key == "severity") {
            scenario.severity = static_cast<int32_t>(number(value, directive));
        } else if (key == "severity.fixed") {
            scenario.severityFixed = number(value, directive) != 0;
        } else if (key == "state") {
            scenario.sdkState = static_cast<int32_t>(number(value, directive));
            scenario.scriptedStart = true;
        } else if (key == "users") {
            scenario.scriptedStart = true;
            for (const auto& user : split(value, ',')) {
                const auto colon = user.find(':');
                if (colon == std::string::npos)
                    throw std::invalid_argument("a user needs <tenant>:<user> in '" + directive + "'");
                scenario.users.emplace_back(user.substr(0, colon), user.substr(colon + 1));
            }
        } else if (key.rfind("on.", 0) == 0) {
            // A second directive for the same id finds the existing list and appends:
            // on.7=silent;on.7=answer acts like on.7=silent|answer.
            auto& responses = scenario.responses[static_cast<int32_t>(number(key.substr(3), directive))];
            for (const auto& response : split(value, '|')) {
                Response actions;
                for (const auto& step : split(response, ','))
                    actions.push_back(action(step, directive));
                responses.push_back(std::move(actions));
            }
        } else {
            throw std::invalid_argument("unknown directive '" + directive + "'");
        }
    }
    return scenario;
}

Scenario Scenario::fromEnvironment()
{
    const char* text = std::getenv("QV_STAND_IN_SCENARIO");
    return parse(text != nullptr ? text : "");
}

Response Scenario::responseTo(int32_t eventId, std::size_t occurrence) const
{
    const auto it = responses.find(eventId);
    if (it == responses.end() || it->second.empty())
        return {Action{}};
    const auto& list = it->second;
    // With two responses, occurrences 0 and 1 pick their own and later ones stay at index 1. The
    // empty check above keeps size() - 1 from wrapping around.
    return list[occurrence < list.size() ? occurrence : list.size() - 1];
}

} // namespace stand_in
