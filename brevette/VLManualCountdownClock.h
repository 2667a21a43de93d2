#pragma once

#include "VLCountdownClock.h"

// A clock that moves only when told, so that tests can stall and advance time.
class VLManualCountdownClock : public VLCountdownClock
{
public:
    explicit VLManualCountdownClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC))
        : m_now(std::move(start))
    {}
    QDateTime currentDateTime() const override { return m_now; }
    void advance(double seconds) { m_now = m_now.addMSecs(qint64(seconds * 1000.0)); }

private:
    QDateTime m_now;
};
