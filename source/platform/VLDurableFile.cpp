#include "VLDurableFile.h"

#include "VLStagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError(int cause)
{
    return QString::fromLocal8Bit(std::strerror(cause));
}
} // namespace

void VLDurableFile::syncFolder(const QString& folder)
{
    // Without it a power cut soon after a save can bring back the old directory entry, or none.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    ::fsync(fd);
    ::close(fd);
}

bool VLDurableFile::writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    VLStagedFile file(path);
    return file.stage(bytes, error) && file.commit(error);
}

bool VLDurableFile::makePrivateFolder(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        // The folder above is missing: make it as a folder of the user's, then this one.
        const QString above = QFileInfo(path).absolutePath();
        if (above != path && QDir().mkpath(above) && ::mkdir(name.constData(), S_IRWXU) == 0) {
            return true;
        }
    }
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        *error = systemError(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = systemError(ENOTDIR);
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && info.st_uid == ::geteuid() &&
        ::chmod(name.constData(), info.st_mode & S_IRWXU) != 0) {
        *error = systemError(errno);
        return false;
    }
    return true;
}
