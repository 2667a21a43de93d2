#pragma once

#include "VLJobGroup.h"
#include "VLTreeUnarchiver.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Loads and saves the job data file "jobData.twk" and its backup "~jobData.twk" in the application folder.
//
// Loading tries the main file, then the backup; a file that fails to decode is remembered as unreadable, and before
// the next save each unreadable file is moved aside as "<name>.unreadable-YYYYMMDD-HHMMSS" so that the save can never
// overwrite data the user may still want to restore. After such a load the user is asked to restore a backup, so
// until the session ends every save first checks that both files are still what the load saw (or what this store
// wrote since): when either was changed by someone else, neither is touched again, and the session's tree goes to
// "jobData.twk.unsaved-YYYYMMDD-HHMMSS" instead, a name no earlier file holds. Saving writes both files atomically,
// readable by the user only, and syncs the folder; failures go to the log and come back with their reason.
//
// The first save of a day (on the wall clock) that changes the file keeps the file that is there as a dated backup
// first (VLJobDataBackups); a backup that cannot be written is logged and the save goes on.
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

    struct SaveOutcome
    {
        // The tree is on disk where the next start finds it (the main file), or in the file kept beside a restore.
        bool saved = false;
        // Why it is not, for the user; empty when saved.
        QString error;
        // Where the tree went when it was saved.
        QString path;
        // When the main file could not be written: the backup file, when the tree went there instead.
        QString backupPath;
        explicit operator bool() const { return saved; }
    };

    // Runs the load procedure in `folder` (nothing is loaded without a folder).
    LoadOutcome load(const std::optional<QString>& folder);

    // Writes both files from `root`.
    SaveOutcome save(const VLJobGroup& root, const std::optional<QString>& folder);

    // What turns a file's bytes into a tree at load; by default VLTreeUnarchiver::unarchiveObjectWithData. A root
    // that is not a group is refused after it.
    using TreeDecoder = std::function<VLUnarchiveResult(const QByteArray& bytes)>;
    void setTreeDecoder(TreeDecoder decoder) { m_treeDecoder = std::move(decoder); }

    // The files found unreadable at load and not yet moved aside.
    const QStringList& unreadableFiles() const { return m_unreadable; }

    // Removes what saves interrupted by a kill left in `folder`: the complete temporary copies that QSaveFile had
    // linked under "jobData.twk.XXXXXX" or "~jobData.twk.XXXXXX" and not yet renamed into place. Only while no other
    // process can be saving there (the caller holds the data folder's lock). Answers the names removed.
    static QStringList removeSaveLeftovers(const QString& folder);

    // What is known of a file at one moment: its identity, size and time of change, and a digest of its content
    // when it was read.
    struct FileState
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        std::optional<size_t> digest;
    };

private:
    std::unique_ptr<VLJobGroup> decodeFile(const QString& path, QString* error, FileState* seen);
    bool unchangedSinceSeen(const QString& path) const;
    bool moveUnreadableFilesAside();
    SaveOutcome saveBeside(const QString& folder, const QByteArray& bytes);
    void backUpBeforeTheDaysFirstChange(const QString& folder, const QByteArray& bytes);

    QStringList m_unreadable;
    // While set, both files are checked against m_expected before each save.
    bool m_guarded = false;
    QHash<QString, FileState> m_expected;
    // Once a restore was seen, every later save of the session goes here.
    QString m_besidePath;
    // The day of the latest backup this store saw or made: until the date changes, saves look no further.
    QDate m_backupDay;
    TreeDecoder m_treeDecoder;
};
