#pragma once

#include "VLIdleSource.h"
#include "VLSleepWatcher.h"

#include <QString>

// Stand-ins for the session's idle counter and the system's sleep notices, driven by the test.

// An idle counter that answers what the test says, in milliseconds.
class FakeIdleSource : public VLIdleSource
{
public:
    explicit FakeIdleSource(quint64* seconds)
        : m_seconds(seconds)
    {}
    quint64 idleMilliseconds() override { return *m_seconds * 1000 + 400; }
    QString backendName() const override { return QStringLiteral("fake"); }

private:
    quint64* m_seconds;
};

// Sleep notices on the test's command; remembers whether the engine holds the sleep off.
class FakeSleepWatcher : public VLSleepWatcher
{
public:
    void setHoldsSleep(bool hold) override { holds = hold; }
    void sleep() { Q_EMIT computerWillSleep(); }
    void wake() { Q_EMIT computerDidWake(); }
    void sleptUnnoticed(double seconds) { Q_EMIT computerSlept(seconds); }
    bool holds = false;
};
