#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace stand_in {

class Engine;

// The control socket: a Unix-domain stream socket in the state folder, owner-only, that
// takes one command line per connection from a process of the same user, has the
// worker thread carry it out and writes the reply line back.
class ControlChannel
{
public:
    // Raises std::runtime_error when the socket cannot be made.
    ControlChannel(Engine& engine, std::filesystem::path socketPath);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

private:
    void run();
    void serve(int connection);

    Engine& m_engine;
    std::filesystem::path m_path;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace stand_in
