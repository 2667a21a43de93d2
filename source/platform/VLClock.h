#pragma once

#include <QDateTime>

// The clocks. Everything that asks "what time is it" goes through `VLClock`, so that tests can stall, step and
// advance time with `VLManualClock`. The current clock is a process-wide setting, not owned by the setter.
//
// Three readings: the wall clock (`now`) for dates a user sees; `elapsed`, seconds on CLOCK_BOOTTIME, which never
// steps and keeps counting while the computer sleeps, for every duration the timer measures; and `monotonic`, seconds
// on CLOCK_MONOTONIC, which stops during a sleep: the difference between the last two reveals a suspend.
class VLClock
{
public:
    virtual ~VLClock() = default;
    virtual QDateTime currentDateTime() const = 0;
    virtual double elapsedSeconds() const = 0;
    virtual double monotonicSeconds() const = 0;

    // The current moment in UTC from the installed clock (the system clock unless a test installed another).
    static QDateTime now();
    // Seconds since boot, sleep included, from the installed clock.
    static double elapsed();
    // Seconds since boot, sleep excluded, from the installed clock.
    static double monotonic();
    // Installs `clock` (not owned); nullptr restores the system clock.
    static void setCurrent(VLClock* clock);
};

// A clock that moves only when told: for tests.
class VLManualClock : public VLClock
{
public:
    explicit VLManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC))
        : m_now(std::move(start))
    {}
    QDateTime currentDateTime() const override { return m_now; }
    double elapsedSeconds() const override { return m_elapsed; }
    double monotonicSeconds() const override { return m_monotonic; }

    void setNow(QDateTime now) { m_now = std::move(now); }
    // Time passes while the computer is awake: every reading moves.
    void advance(double seconds)
    {
        m_now = m_now.addMSecs(qint64(seconds * 1000.0));
        m_elapsed += seconds;
        m_monotonic += seconds;
    }
    // The computer sleeps: the wall clock and the boot-time reading move, the monotonic one does not.
    void suspend(double seconds)
    {
        m_now = m_now.addMSecs(qint64(seconds * 1000.0));
        m_elapsed += seconds;
    }
    // Somebody sets the system clock (or NTP corrects it): only the wall clock moves.
    void stepWallClock(double seconds) { m_now = m_now.addMSecs(qint64(seconds * 1000.0)); }

private:
    QDateTime m_now;
    double m_elapsed = 1000.0;
    double m_monotonic = 1000.0;
};
