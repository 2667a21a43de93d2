#pragma once

#include <QObject>

#include <memory>

// Tells when the computer is about to sleep and when it woke. Where the system announces a suspend beforehand
// (logind's PrepareForSleep), `computerWillSleep` is emitted before it and, while `setHoldsSleep(true)` is in force,
// the suspend waits (a delay inhibitor) until every observer of `computerWillSleep` has returned, so that the
// timed time can be added and saved first. Where a suspend can only be seen afterwards, `computerSlept` reports it
// with its length.
class VLSleepWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // While true the watcher holds a suspend off until the observers of `computerWillSleep` have run.
    virtual void setHoldsSleep(bool hold) = 0;

    // The watcher for this system: logind when it answers on the system bus, else the clock-jump detector.
    static std::unique_ptr<VLSleepWatcher> createForSystem(QObject* parent = nullptr);

Q_SIGNALS:
    void computerWillSleep();
    void computerDidWake();
    // A suspend of `seconds` that could only be seen after the wake.
    void computerSlept(double seconds);
};
