#pragma once

#include "VLJobGroup.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Loads and saves the job data file "jobData.twk" and its backup "~jobData.twk" in the application folder.
//
// Loading tries the main file, then the backup; a file that fails to decode is remembered as unreadable, and before
// the next save each unreadable file is moved aside as "<name>.unreadable-YYYYMMDD-HHMMSS" so that the save can never
// overwrite data the user may still want to restore. Saving writes both files atomically; failures go to the log.
class VLJobDataStore
{
public:
    static QString mainFileName() { return QStringLiteral("jobData.twk"); }
    static QString backupFileName() { return QStringLiteral("~jobData.twk"); }

    struct LoadOutcome
    {
        // The decoded root, or nullptr when nothing was loaded (the caller keeps its empty tree).
        std::unique_ptr<VLJobGroup> root;
        // The last file tried failed to decode: the user is to be told.
        bool failed = false;
        // The file the tree came from, when one was loaded.
        QString loadedPath;
    };

    // Runs the load procedure in `folder` (nothing is loaded without a folder).
    LoadOutcome load(const std::optional<QString>& folder);

    // Writes both files from `root`; true when the main file was written.
    bool save(const VLJobGroup& root, const std::optional<QString>& folder);

    // The files found unreadable at load and not yet moved aside.
    const QStringList& unreadableFiles() const { return m_unreadable; }

private:
    std::unique_ptr<VLJobGroup> decodeFile(const QString& path, QString* error);
    void moveUnreadableFilesAside();

    QStringList m_unreadable;
};
