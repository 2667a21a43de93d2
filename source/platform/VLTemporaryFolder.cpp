/*
 * Both public functions go through `privateFolder` first, which creates or re-checks the per-user
 * folder on each call, so no state is kept in between. One then makes a uniquely named subfolder
 * that outlives the call; the other deletes entries by age. A failed removal is logged and the
 * sweep goes on.
 */
#include "VLTemporaryFolder.h"

#include "VLLog.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::optional<QString> privateFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    const QString path = QDir(base).filePath(QStringLiteral("Tarnwick-") + QString::number(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    // EEXIST passes, since the folder outlives a call; whatever holds the name is judged by the
    // checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        VLLog::write(QStringLiteral("Unable to create the temporary folder \"%1\": %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    struct stat info
    {
    };
    // `lstat` looks at a link itself, so a link fails S_ISDIR even when it points to a folder.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        VLLog::write(QStringLiteral("The temporary folder \"%1\" is not a folder of this user; not used").arg(path));
        return std::nullopt;
    }
    // 0755 & 0077 leaves 0055, so the folder is narrowed to 0700; one already at 0700 needs no
    // chmod.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        VLLog::write(QStringLiteral("Unable to make the temporary folder \"%1\" private").arg(path));
        return std::nullopt;
    }
    return path;
}
} // namespace

std::optional<QString> VLTemporaryFolder::freshSubfolder()
{
    const std::optional<QString> folder = privateFolder();
    if (!folder) {
        return std::nullopt;
    }
    QTemporaryDir dir(QDir(*folder).filePath(QStringLiteral("XXXXXX")));
    if (!dir.isValid()) {
        VLLog::write(QStringLiteral("Unable to create a folder in \"%1\": %2").arg(*folder, dir.errorString()));
        return std::nullopt;
    }
    // Kept: the program that receives the files reads them after this call returns.
    dir.setAutoRemove(false);
    return dir.path();
}

void VLTemporaryFolder::sweepSubfoldersOlderThan(qint64 maxAgeSeconds)
{
    const std::optional<QString> folder = privateFolder();
    if (!folder) {
        return;
    }
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-maxAgeSeconds);
    // Without Hidden and System, dot files and broken links would not be listed and would stay.
    QDirIterator entries(*folder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.lastModified().toUTC() >= cutoff) {
            continue;
        }
        // `isDir` is also true for a link to a folder; the `isSymLink` test sends it to
        // `QFile::remove`, which spares the target.
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(info.filePath()).removeRecursively()
                                                               : QFile::remove(info.filePath());
        if (!removed) {
            VLLog::write(QStringLiteral("Unable to remove the old temporary \"%1\"").arg(info.filePath()));
        }
    }
}
