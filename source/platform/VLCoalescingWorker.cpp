#include "VLCoalescingWorker.h"

#include <utility>

VLCoalescingWorker::~VLCoalescingWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

quint64 VLCoalescingWorker::submit(Work work)
{
    Work replaced;
    quint64 number = 0;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_submitted;
        replaced = std::exchange(m_waiting, std::move(work));
        m_waitingNumber = number;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
    }
    m_wake.notify_one();
    if (replaced) {
        // A wait for the replaced piece ends once the one running before it has.
        m_done.notify_all();
    }
    // What the replaced piece holds is released here, outside the lock.
    replaced = nullptr;
    return number;
}

void VLCoalescingWorker::waitFor(quint64 number)
{
    // Numbers only grow, and the waiting piece is always newer than the running one.
    std::unique_lock lock(m_mutex);
    m_done.wait(lock,
                [&] { return (!m_running || m_runningNumber > number) && (!m_waiting || m_waitingNumber > number); });
}

void VLCoalescingWorker::waitForAll()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return !m_waiting && !m_running; });
}

void VLCoalescingWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return bool(m_waiting) || m_stopping; });
        if (!m_waiting) {
            return;
        }
        Work work = std::exchange(m_waiting, nullptr);
        m_runningNumber = m_waitingNumber;
        m_running = true;
        lock.unlock();
        work();
        // Released before the piece counts as done, so that a waiter finds what it held gone.
        work = nullptr;
        lock.lock();
        m_running = false;
        m_done.notify_all();
    }
}
