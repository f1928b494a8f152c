// Start-up of the application against a bare Qt Widgets window, in the same run: the time
// from process start to the first painted frame (of the splash page; of the empty window)
// and the peak resident memory, each the median of several alternating runs. Passes when
// the application needs at most twice the bare window's time and 1.5 times its memory.
//
//   startup_bench [runs]    (run it where the application can open a window: under X, or
//                            with QT_QPA_PLATFORM=offscreen)

#include <sys/resource.h>
#include <sys/wait.h>

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Sample
{
    double millis = 0;
    long maxRssKb = 0;
};

bool runOnce(const std::string& program, const char* mode, Sample& sample)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), nullptr};
    const long long start = monotonicNs();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return false;
    // the last line is the frame's time; the application may print its own lines before it
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::size_t lineStart = text.find_last_of('\n');
    const std::string last = lineStart == std::string::npos ? text : text.substr(lineStart + 1);
    sample.millis = static_cast<double>(std::atoll(last.c_str()) - start) / 1e6;
    sample.maxRssKb = usage.ru_maxrss;
    return true;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string self = argv[0];
    const std::string program = self.substr(0, self.find_last_of('/') + 1) + "startup_first_frame";

    std::vector<double> appMs, bareMs;
    std::vector<long> appKb, bareKb;
    for (int i = 0; i < runs; ++i) {
        Sample app, bare;
        if (!runOnce(program, "bare", bare) || !runOnce(program, "app", app)) {
            std::fprintf(stderr, "startup_bench: %s did not report a first frame\n", program.c_str());
            return 2;
        }
        bareMs.push_back(bare.millis);
        appMs.push_back(app.millis);
        bareKb.push_back(bare.maxRssKb);
        appKb.push_back(app.maxRssKb);
    }
    const double timeRatio = median(appMs) / median(bareMs);
    const double memoryRatio = static_cast<double>(median(appKb)) / static_cast<double>(median(bareKb));
    std::printf("runs: %d (medians)\n", runs);
    std::printf("first frame: application %.1f ms, bare window %.1f ms, ratio %.2f (limit 2.00)\n", median(appMs),
                median(bareMs), timeRatio);
    std::printf("peak memory: application %ld KiB, bare window %ld KiB, ratio %.2f (limit 1.50)\n", median(appKb),
                median(bareKb), memoryRatio);
    const bool pass = timeRatio <= 2.0 && memoryRatio <= 1.5;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
