/*
 * Runs one worker thread that takes reports from a queue and sends them one by one. m_mutex guards
 * the queue and both flags; the worker and flush() wait on the same condition variable, which is
 * why changes wake all waiters.
 */
#include "crash_reporting/background_sender.h"

namespace crash_reporting {

BackgroundSender::BackgroundSender(ReportSender send, std::timed_mutex& sendLock)
    : m_send(std::move(send)), m_sendLock(sendLock), m_thread([this] { run(); })
{
}

BackgroundSender::~BackgroundSender()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundSender::post(OutgoingReport report)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(report));
    }
    m_changed.notify_all();
}

void BackgroundSender::flush()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the report being sent has already left it, and m_busy stands
    // for that one.
    m_changed.wait(lock, [this] { return m_stopping || (m_queue.empty() && !m_busy); });
}

void BackgroundSender::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        OutgoingReport report = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Released during the send, so that post() never waits for the network.
        lock.unlock();
        try {
            const std::lock_guard sending(m_sendLock);
            m_send(report);
        } catch (...) {
            // a trace that could not be sent is dropped; reporting adds no failure of its own
        }
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace crash_reporting
