#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "private_folder.h"

namespace stand_in {

class Engine;

// The control socket: a Unix-domain stream socket in the state folder, owner-only, that
// takes one command line per connection from a process of the same user, has the
// worker thread carry it out and writes the reply line back.
class ControlChannel
{
public:
    // Listens on the socket `name` of the checked state folder, which is reached through
    // its descriptor only. Raises std::runtime_error when the socket cannot be made.
    ControlChannel(Engine& engine, const PrivateFolder& folder, std::string name);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

private:
    void run();
    void serve(int connection);

    Engine& m_engine;
    std::filesystem::path m_path; // for messages only
    std::string m_name;
    int m_folder = -1;            // a descriptor of its own of the state folder
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace stand_in
