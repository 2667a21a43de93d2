#include "VLDataFolderLock.h"

#include "VLPrivateFiles.h"

#include <QDir>
#include <QLockFile>
#include <QSysInfo>

VLDataFolderLock::VLDataFolderLock(const QString& folder)
    : m_folder(folder)
    , m_lock(std::make_unique<QLockFile>(QDir(folder).filePath(lockFileName())))
{
    // Never stale by age: a session runs for days. A holder that died is still recognised (its process is gone).
    m_lock->setStaleLockTime(0);
}

VLDataFolderLock::~VLDataFolderLock() = default;

bool VLDataFolderLock::tryLock()
{
    if (m_lock->isLocked()) {
        return true;
    }
    m_heldByAnother = false;
    m_holderPid = 0;
    if (m_lock->tryLock(0)) {
        m_failureReason.clear();
        // QLockFile made it under the umask; like every file in the folder it is the user's alone.
        VLPrivateFiles::restrictToOwner(QDir(m_folder).filePath(lockFileName()));
        return true;
    }
    switch (m_lock->error()) {
    case QLockFile::LockFailedError: {
        m_heldByAnother = true;
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_lock->getLockInfo(&pid, &host, &application)) {
            if (host == QSysInfo::machineHostName()) {
                m_holderPid = pid;
            }
            m_failureReason = QStringLiteral("%1 (process %2 on %3) holds it").arg(application).arg(pid).arg(host);
        } else {
            m_failureReason = QStringLiteral("another process holds it");
        }
        break;
    }
    case QLockFile::PermissionError:
        m_failureReason = QStringLiteral("the folder does not allow a lock file to be created");
        break;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        m_failureReason = QStringLiteral("the lock file could not be created");
        break;
    }
    return false;
}

bool VLDataFolderLock::isLocked() const
{
    return m_lock->isLocked();
}
