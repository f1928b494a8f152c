#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace stand_in {

// What the stand-in does with one request (or an unsolicited post), step by step.
struct Action
{
    enum class Kind
    {
        answer,  // the dispatcher's normal answer for the event
        silent,  // nothing
        text,    // a text message (`text`)
        words,   // `count` words of 0: fewer than four is a malformed message
        null,    // four words with buffer address 0
        post,    // an event table of id `count` holding only its id
        echo,    // a DevEchoEvent whose payload is `text`
        broken,  // eight bytes under event id `count` that no decoder can read
        delay,   // the actions after it are posted `count` milliseconds later
    };

    Kind kind = Kind::answer;
    std::string text;
    int64_t count = 0;
};

using Response = std::vector<Action>;

// The script of one run of the stand-in, read from the environment variable
// QV_STAND_IN_SCENARIO at every factory call (unset or empty: the defaults). The text is
// a list of `key=value` directives separated by ';':
//
//   factory=<int>              the factory's result (default 0)
//   bindings=<id>,<id>,...     the binding ids handed over, in this order (default: every
//                              entry point, 10000 to 10008 and 10010). An id handed over
//                              again comes with a second entry point (for 10006 a log
//                              whose lines are reported under entry 2); ids that name no
//                              entry point come with a function that must not be called
//   severity=<int>             the log severity at start (default 0)
//   severity.fixed=1           setLogSeverity is ignored
//   state=<int>                sdkState of the start and restart results
//   users=<tenant>:<user>,...  the users of the start and restart results; with either
//                              of the two the start and restart are answered from the
//                              script, else from the simulated security server
//   on.<event id>=<response>|<response>|...
//                              what to do with the 1st, 2nd, ... request of that id; the
//                              last response stays for the requests after it. A response is
//                              a list of actions separated by ',': answer, silent,
//                              text:<text>, words:<n>, null, post:<event id>,
//                              echo:<payload>, broken:<event id>, delay:<ms>
//
// Answers and the actions of a synchronous request go to the request's own port, those
// of an asynchronous request to the reply port.
struct Scenario
{
    int32_t factoryCode = 0;
    std::vector<int32_t> bindings{10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10010};
    int32_t severity = 0;
    bool severityFixed = false;
    int32_t sdkState = 0;
    std::vector<std::pair<std::string, std::string>> users;
    bool scriptedStart = false;
    std::map<int32_t, std::vector<Response>> responses;

    // Raises std::invalid_argument naming the directive it cannot read.
    static Scenario parse(const std::string& text);
    static Scenario fromEnvironment();

    // The response to the `occurrence`-th request of `eventId` (counted from 0); a single
    // `answer` when the scenario says nothing about the id.
    Response responseTo(int32_t eventId, std::size_t occurrence) const;
};

} // namespace stand_in
