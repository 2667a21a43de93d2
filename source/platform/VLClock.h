#pragma once

#include <QDateTime>

// The wall clock. Everything that asks "what time is it" goes through `VLClock::now()`, so that tests can stall and
// advance time with `VLManualClock`. The current clock is a process-wide setting, not owned by the setter.
class VLClock
{
public:
    virtual ~VLClock() = default;
    virtual QDateTime currentDateTime() const = 0;

    // The current moment in UTC from the installed clock (the system clock unless a test installed another).
    static QDateTime now();
    // Installs `clock` (not owned); nullptr restores the system clock.
    static void setCurrent(VLClock* clock);
};

// A clock that moves only when told: for tests.
class VLManualClock : public VLClock
{
public:
    explicit VLManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC))
        : m_now(std::move(start))
    {
    }
    QDateTime currentDateTime() const override { return m_now; }
    void setNow(QDateTime now) { m_now = std::move(now); }
    void advance(double seconds) { m_now = m_now.addMSecs(qint64(seconds * 1000.0)); }

private:
    QDateTime m_now;
};
