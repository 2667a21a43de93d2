#include "VLPrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool makeFolder(const QString& path, bool tightenExisting)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return QFileInfo(path).isDir();
        }
        if (!S_ISDIR(info.st_mode)) {
            return false;
        }
        if (tightenExisting && info.st_uid == ::getuid() && (info.st_mode & 077) != 0) {
            // Only rights are taken away, the owner's stay as they are. Best effort: a folder whose mode cannot be
            // changed is still the folder to use.
            ::chmod(native.constData(), info.st_mode & 07700);
        }
        return true;
    }
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makeFolder(parent, false)) {
        return false;
    }
    if (::mkdir(native.constData(), 0700) != 0) {
        // Made at this moment by someone else: the same checks as for one found.
        return errno == EEXIST && makeFolder(path, tightenExisting);
    }
    // The umask can only take rights away; this puts back the owner's, should it have taken those.
    return ::chmod(native.constData(), 0700) == 0;
}
} // namespace

bool VLPrivateFiles::makePrivateFolder(const QString& path)
{
    return makeFolder(QFileInfo(path).absoluteFilePath(), true);
}

bool VLPrivateFiles::restrictToOwner(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) != 0) {
        return false;
    }
    if ((info.st_mode & 077) == 0) {
        return true;
    }
    return ::chmod(native.constData(), info.st_mode & 0700) == 0;
}
