#pragma once

#include "VLCoalescingWorker.h"
#include "VLJobGroup.h"
#include "VLTreeSnapshot.h"
#include "VLTreeUnarchiver.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
// Each save that writes the main file also writes the outline of its tree beside it (VLJobDataOutline), which lets
// the next start show the groups and jobs before the file is read.
//
// The first save of a day (on the wall clock) that changes the file keeps the file that is there as a dated backup
// first (VLJobDataBackups); a backup that cannot be written is logged and the save goes on.
//
// A save copies the tree's values on the caller's thread (`VLTreeSnapshot`: the groups and jobs, and the tasks of the
// jobs that changed since the last copy) and does everything else on the store's own thread: encoding, the dated
// backup, both writes from the same bytes, the syncs. Saves run in the order they were asked for; one asked for while
// another is written waits, and replaces any that was waiting (the newest tree wins), so older bytes are never written
// after newer ones. A save of a tree that holds what the last complete save wrote, to files that are still as it left
// them, writes nothing. `save` waits for its own write and answers how it went; `saveInBackground` returns at once,
// and its failures reach the log only. The destructor waits for every save asked for.
//
// Use a store from one thread (the one that owns the tree).
class VLJobDataStore
{
public:
    VLJobDataStore() = default;
    ~VLJobDataStore();
    VLJobDataStore(const VLJobDataStore&) = delete;
    VLJobDataStore& operator=(const VLJobDataStore&) = delete;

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
        // A background save that a later one replaced before it was written: it wrote nothing, and the later one's
        // outcome tells what the files hold.
        bool superseded = false;
        explicit operator bool() const { return saved; }
    };
    // How a background save went, answered on the thread of the context it was asked with.
    using Completion = std::function<void(const SaveOutcome& outcome)>;

    // Runs the load procedure in `folder` (nothing is loaded without a folder), once the saves asked for are done.
    // A tree read from the main file is also described in the outline beside it (VLJobDataOutline), unless the
    // outline does so already.
    LoadOutcome load(const std::optional<QString>& folder);
    // The tree of the main file as the outline beside it holds it, the jobs without tasks, when the outline describes
    // the main file as it is now; none otherwise. Reads only the outline and leaves the store's state as it is: the
    // caller still runs `load` before anything is saved, and it may find another tree (a main file that no longer
    // reads, or an outline that was wrong).
    std::optional<LoadOutcome> loadOutline(const std::optional<QString>& folder);

    // Writes both files from `root`, after the saves asked for before, and answers once they are written.
    SaveOutcome save(const VLJobGroup& root, const std::optional<QString>& folder);
    // Writes both files from `root` on the store's thread; answers at once. `done`, when given, is called later by
    // the event loop of `context`'s thread with the outcome, once the files are written (or the save was replaced or
    // found nothing to write); completions come in the order the saves were written. A save that is never written
    // (replaced) is answered as `superseded`, at the latest when the store ends. `context` must outlive the store.
    void saveInBackground(const VLJobGroup& root, const std::optional<QString>& folder, QObject* context = nullptr,
                          Completion done = {});
    // Blocks until every save asked for is done.
    void waitForSaves();

    // The files found unreadable at load and not yet moved aside, once the saves asked for are done.
    QStringList unreadableFiles();

    // For tests: called on the store's thread with the bytes of each save about to be written, before any file is
    // touched. Takes effect once the saves asked for are done.
    void setBeforeWrite(std::function<void(const QByteArray& bytes)> hook);

    // What turns a file's bytes into a tree at load; by default VLTreeUnarchiver::unarchiveObjectWithData. A root
    // that is not a group is refused after it.
    using TreeDecoder = std::function<VLUnarchiveResult(const QByteArray& bytes)>;
    void setTreeDecoder(TreeDecoder decoder) { m_treeDecoder = std::move(decoder); }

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
        qint64 statusChangedNs = 0;
        quint32 mode = 0;
        std::optional<size_t> digest;
    };

private:
    struct Request
    {
        VLTreeSnapshot snapshot;
        std::optional<QString> folder;
        // The local time the save was asked for: it names the files it sets aside and dates its backup.
        QDateTime now;
    };
    // What the last save that wrote every file it meant to left: the tree and the files as they were then.
    struct Written
    {
        std::optional<QString> folder;
        VLTreeSnapshot snapshot;
        std::vector<std::pair<QString, FileState>> files;
        SaveOutcome outcome;
    };

    Request requestFor(const VLJobGroup& root, const std::optional<QString>& folder) const;
    // On the store's thread, or while it is idle: these alone touch the state below.
    SaveOutcome write(Request request);
    // Writes the files, and names in `writtenFiles` those it wrote when it wrote every one it meant to.
    SaveOutcome writeBytes(const QByteArray& bytes, const std::optional<QString>& folder, const QDateTime& now,
                           std::vector<QString>* writtenFiles);
    bool unchangedSinceWritten(const Request& request) const;
    std::unique_ptr<VLJobGroup> decodeFile(const QString& path, QString* error, FileState* seen);
    bool unchangedSinceSeen(const QString& path) const;
    bool moveUnreadableFilesAside(const QDateTime& now);
    SaveOutcome saveBeside(const QString& folder, const QByteArray& bytes, const QDateTime& now);
    void backUpBeforeTheDaysFirstChange(const QString& folder, const QByteArray& bytes, const QDateTime& now);

    QStringList m_unreadable;
    // While set, both files are checked against m_expected before each save.
    bool m_guarded = false;
    QHash<QString, FileState> m_expected;
    // Once a restore was seen, every later save of the session goes here.
    QString m_besidePath;
    // The day of the latest backup this store saw or made: until the date changes, saves look no further.
    QDate m_backupDay;
    std::optional<Written> m_written;
    std::function<void(const QByteArray&)> m_beforeWrite;
    TreeDecoder m_treeDecoder;

    // Last, so that it is the first to go: its thread ends before anything it uses.
    VLCoalescingWorker m_worker;
};
