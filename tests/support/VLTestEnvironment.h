#pragma once

#include "VLClock.h"
#include "VLUserDefaults.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

// Gives a test its own XDG data and config folders, an in-memory settings store with the shipped defaults
// registered, and a manual clock. Make one in initTestCase (or per test for a clean slate).
class VLTestEnvironment
{
public:
    VLTestEnvironment();
    ~VLTestEnvironment();

    QString dataHome() const;   // XDG_DATA_HOME
    QString configHome() const; // XDG_CONFIG_HOME
    // "Tarnwick" inside the data home: where the job data files go.
    QString applicationFolder() const;

    VLUserDefaults& defaults() { return *m_defaults; }
    VLManualClock& clock() { return m_clock; }

    // The environment for a program this test starts: these XDG folders, the given Qt platform, and no bus of the
    // host's (a bus that is not there answers at once, where an autolaunched one can stall a start for many seconds).
    QProcessEnvironment programEnvironment(const QString& platform = QStringLiteral("offscreen")) const;

    // Sets a setting in the test store.
    void set(const QString& key, const QVariant& value) { m_defaults->setObject(value, key); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<VLUserDefaults> m_defaults;
    VLManualClock m_clock;
};
