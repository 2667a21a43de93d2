#include "VLStagedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString systemError(int cause)
{
    return QString::fromLocal8Bit(std::strerror(cause));
}
} // namespace

VLStagedFile::VLStagedFile(const QString& path)
    : m_file(path)
{}

bool VLStagedFile::stage(const QByteArray& bytes, QString* error)
{
    // The cached pages of the file this one replaces are dropped first: they go at the rename anyway, and a file of
    // a hundred megabytes then fills memory just freed rather than memory the system must first free (measured:
    // writing two such files takes a fifth less).
    if (const int old = ::open(QFile::encodeName(m_file.fileName()).constData(), O_RDONLY | O_CLOEXEC); old >= 0) {
        ::posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
        ::close(old);
    }
    if (!m_file.open(QIODevice::WriteOnly)) {
        *error = m_file.errorString();
        return false;
    }
    // Before a byte is written, whatever the umask and whatever the old file allowed: the content is the user's
    // clients, addresses and rates.
    if (!m_file.setPermissions(kOwnerOnly)) {
        *error = m_file.errorString();
        m_file.cancelWriting();
        return false;
    }
    // In slices of a few megabytes: measured, two files of a hundred megabytes written at once go faster so than in
    // one call each.
    constexpr qsizetype slice = 4 * 1024 * 1024;
    errno = 0;
    bool written = true;
    for (qsizetype offset = 0; written && offset < bytes.size(); offset += slice) {
        const qsizetype length = std::min(slice, bytes.size() - offset);
        written = m_file.write(bytes.constData() + offset, length) == length && m_file.flush();
        // The disk starts on each slice while the next is copied, so that the sync below has little left to wait
        // for.
        ::sync_file_range(m_file.handle(), offset, length, SYNC_FILE_RANGE_WRITE);
    }
    if (!written || !m_file.flush()) {
        // A short write (a full disk) leaves QSaveFile without an error of its own: the system's is the reason.
        const int cause = errno;
        *error = m_file.error() != QFileDevice::NoError || cause == 0 ? m_file.errorString() : systemError(cause);
        m_file.cancelWriting();
        return false;
    }
    // On the disk before the name points at it: a rename that outlives the data would leave an empty file.
    if (::fsync(m_file.handle()) != 0) {
        *error = systemError(errno);
        m_file.cancelWriting();
        return false;
    }
    return true;
}

bool VLStagedFile::commit(QString* error)
{
    if (!m_file.commit()) {
        *error = m_file.errorString();
        return false;
    }
    return true;
}
