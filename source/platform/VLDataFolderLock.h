#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The guarantee that one process at a time works with a data folder: a QLockFile in it ("jobData.twk.lock"), held
// from `tryLock` until the object goes. A lock left by a process that died is taken over; a live holder's is never,
// however old. Whatever hands work to a running instance sits in front of this and falls back to it.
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
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QString m_failureReason;
};
