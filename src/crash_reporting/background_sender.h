#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "crash_reporting/report_sender.h"

namespace crash_reporting {

// Sends reports on a thread of its own, in the order they were posted, so that the page
// changes that produce performance traces never wait for the network. Whatever is still
// queued when it is destroyed is dropped; a send under way finishes first (the sender's
// own time limit bounds it).
class BackgroundSender
{
public:
    // `send` runs on the sender's thread; `sendLock` is held around each send, so that the
    // reporter's own sends and these never run at once.
    BackgroundSender(ReportSender send, std::timed_mutex& sendLock);
    ~BackgroundSender();
    BackgroundSender(const BackgroundSender&) = delete;
    BackgroundSender& operator=(const BackgroundSender&) = delete;

    void post(OutgoingReport report);
    // Waits until everything posted so far has been sent.
    void flush();

private:
    void run();

    ReportSender m_send;
    std::timed_mutex& m_sendLock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<OutgoingReport> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once everything above exists
};

} // namespace crash_reporting
