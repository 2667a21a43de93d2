#include "VLTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include <unistd.h>

namespace {

// The original location an info file records, as an absolute path; `topdir` resolves the relative form that trash
// folders at the top of a mount use.
QString recordedPath(const QString& infoFile, const QString& topdir)
{
    QFile file(infoFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    bool inSection = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (line.startsWith('[')) {
            inSection = line == "[Trash Info]";
        } else if (inSection && line.startsWith("Path=")) {
            // The value is percent-encoded, as in a URL.
            const QString path = QUrl::fromPercentEncoding(line.mid(5));
            return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QDir::cleanPath(topdir + u'/' + path);
        }
    }
    return {};
}

bool trashHolds(const QString& trashFolder, const QString& topdir, const QString& path)
{
    const QString trash = QDir::cleanPath(trashFolder);
    QDir info(trash + QStringLiteral("/info"));
    if (!info.exists()) {
        return false;
    }
    // The name in the trash is the trash's choice (a taken name gets a suffix): every info file is a candidate.
    const QStringList candidates = info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
    for (const QString& candidate : candidates) {
        const QString stored = candidate.chopped(int(sizeof(".trashinfo") - 1));
        if (recordedPath(info.filePath(candidate), topdir) == path &&
            QFileInfo::exists(trash + QStringLiteral("/files/") + stored)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool VLTrash::holdsFileFrom(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || QFileInfo::exists(clean)) {
        return false;
    }
    const QString home =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    if (trashHolds(home, QString(), clean)) {
        return true;
    }
    const QString topdir = QStorageInfo(QFileInfo(clean).absolutePath()).rootPath();
    if (topdir.isEmpty()) {
        return false;
    }
    const QString uid = QString::number(getuid());
    return trashHolds(topdir + QStringLiteral("/.Trash/") + uid, topdir, clean) ||
           trashHolds(topdir + QStringLiteral("/.Trash-") + uid, topdir, clean);
}
