#pragma once

// How long a test waits on the wall clock, in one place, for the tests that drive real windows,
// web pages, servers and processes. Time rules of our own code are driven by bloc::ManualClock
// instead, with no wait at all.
//
// CI runs the suite on a two-core machine under the sanitizers, with another test program
// beside it: a web page that loads in half a second alone has taken twenty there. The factor
// in CORVANE_TEST_PATIENCE (default 1) stretches every limit below for a slower machine still.

#include <QtGlobal>

namespace test_support {

inline double patienceFactor()
{
    static const double factor = [] {
        bool ok = false;
        const double given = qEnvironmentVariable("CORVANE_TEST_PATIENCE").toDouble(&ok);
        return ok && given > 0 ? given : 1.0;
    }();
    return factor;
}

// The limit of a wait for something the test expects to happen (a page loaded, a message shown,
// a request at the server). Such a wait ends as soon as its condition holds, so a generous
// limit costs nothing when the test passes; it only bounds how long a broken test hangs.
inline const int kWaitLimit = static_cast<int>(120'000 * patienceFactor());

// How long a check that something does NOT happen watches, where what it watches reads no
// bloc::Clock (the web engine's own navigations, a server's requests, a window system's
// events) and only the wall clock can time it. A slow machine cannot make such a check fail
// wrongly, only pass without having seen enough: the window is long enough for what it
// watches to have come on the machine CI runs on.
inline const int kQuietWindow = static_cast<int>(3'000 * patienceFactor());

} // namespace test_support
