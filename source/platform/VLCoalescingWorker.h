#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs work one piece at a time on a thread of its own, in the order it is handed over, for work of which only the
// newest matters (a save: the tree as it is now). A piece handed over while another runs waits; one handed over while
// a piece is already waiting takes its place, and the one it replaces never runs. So nothing ever runs after a piece
// handed over later, and work that comes faster than it runs costs one run at a time.
//
// Hand work over from one thread. The thread starts with the first piece; the destructor runs what waits, then ends
// it.
class VLCoalescingWorker
{
public:
    using Work = std::function<void()>;

    VLCoalescingWorker() = default;
    ~VLCoalescingWorker();
    VLCoalescingWorker(const VLCoalescingWorker&) = delete;
    VLCoalescingWorker& operator=(const VLCoalescingWorker&) = delete;

    // Hands `work` (not empty) over; answers its number (1, 2, ...). A piece it replaces is destroyed here, on the
    // caller's thread.
    quint64 submit(Work work);
    // Blocks until the piece numbered `number` and every piece before it has run or was replaced.
    void waitFor(quint64 number);
    // Blocks until nothing runs or waits.
    void waitForAll();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Empty while nothing waits.
    Work m_waiting;
    quint64 m_waitingNumber = 0;
    quint64 m_submitted = 0;
    bool m_running = false;
    quint64 m_runningNumber = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
