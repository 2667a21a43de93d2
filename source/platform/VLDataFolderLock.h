#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The guarantee that one process at a time works with a data folder: a QLockFile in it ("jobData.twk.lock"), held
// from `tryLock` until the object goes. A lock left by a process that died is taken over; a live holder's is never,
// however old. The lock file is the user's alone (0600), like the data beside it. The start takes this lock before it
// claims the application's name on the session bus, so the instance that answers there is always the one that holds
// the data.
class VLDataFolderLock
{
public:
    static QString lockFileName() { return QStringLiteral("jobData.twk.lock"); }

    explicit VLDataFolderLock(const QString& folder);
    ~VLDataFolderLock();
    VLDataFolderLock(const VLDataFolderLock&) = delete;
    VLDataFolderLock& operator=(const VLDataFolderLock&) = delete;

    // Takes the lock without waiting; true when this process holds it (also when it already did).
    bool tryLock();
    bool isLocked() const;
    // Why the lock could not be taken, for the user: who holds it, or what failed. Empty while held.
    QString failureReason() const { return m_failureReason; }
    // After a failed `tryLock`: true when a live process holds the lock (else the lock file could not be made).
    bool heldByAnotherProcess() const { return m_heldByAnother; }
    // That process's id when it runs on this host; 0 when unknown.
    qint64 holderProcessId() const { return m_holderPid; }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_failureReason;
    bool m_heldByAnother = false;
    qint64 m_holderPid = 0;
};
