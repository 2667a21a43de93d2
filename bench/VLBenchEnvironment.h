#pragma once

#include "VLUserDefaults.h"

#include <QTemporaryDir>

#include <memory>

// What every benchmark program sets up before it measures: an in-memory settings store holding the shipped defaults,
// installed as the user's store, so that no measurement reads or writes the user's settings; and a private folder for
// the files a benchmark writes (under TMPDIR, which scripts/bench points into the build folder).
//
// The report settings are those of a user who shows everything (dates, seconds and notes), the widest export.
// Lives for the whole program; the store is uninstalled and the folder removed when it goes.
class VLBenchEnvironment
{
public:
    VLBenchEnvironment();
    ~VLBenchEnvironment();
    VLBenchEnvironment(const VLBenchEnvironment&) = delete;
    VLBenchEnvironment& operator=(const VLBenchEnvironment&) = delete;

    VLUserDefaults& defaults() { return *m_defaults; }
    // A folder of its own for each caller that asks, inside the private folder; created.
    QString makeFolder(const QString& name) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<VLUserDefaults> m_defaults;
};
