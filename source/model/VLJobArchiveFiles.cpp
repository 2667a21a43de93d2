#include "VLJobArchiveFiles.h"
#include "VLArchiveNames.h"

#include "VLArchiver.h"
#include "VLJobViewItem.h"
#include "VLLog.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <unistd.h>

namespace {
const QString kArchiveExtension = QStringLiteral("twk");
} // namespace

bool VLJobArchiveFiles::hasArchiveExtension(const QString& path)
{
    // Exactly "twk": an upper-case extension is another kind of file to the desktop, so it is not taken.
    return QFileInfo(path).suffix() == kArchiveExtension;
}

QString VLJobArchiveFiles::archiveFileBaseName(const QString& displayName, int maxBytes)
{
    // The same cleaning as the save panel's proposal, with room kept for a counter: "-NNNNN.twk".
    return VLArchiveNames::cleanFileName(displayName, u"-NNNNN.twk", maxBytes);
}

std::optional<QString> VLJobArchiveFiles::writeArchiveBytes(const QByteArray& bytes, const QString& displayName,
                                                            const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    const QString base = archiveFileBaseName(displayName, limit > 0 ? int(std::min(limit, 4096L)) : 255);
    const QDir dir(folder);
    for (int n = 0; n < 100000; ++n) {
        const QString fileName = n == 0 ? base + QStringLiteral(".twk") : QStringLiteral("%1-%2.twk").arg(base).arg(n);
        const QString path = dir.filePath(fileName);
        QFile file(path);
        // Created only when the name is free: nothing the user has there is ever overwritten.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                VLLog::write(QStringLiteral("Unable to write job archive \"%1\": %2").arg(path, file.errorString()));
                file.close();
                file.remove();
                return std::nullopt;
            }
            return fileName;
        }
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            VLLog::write(QStringLiteral("Unable to write job archive \"%1\": %2").arg(path, file.errorString()));
            return std::nullopt;
        }
    }
    VLLog::write(QStringLiteral("Unable to write job archive \"%1\" in \"%2\": no free name").arg(base, folder));
    return std::nullopt;
}

std::optional<QString> VLJobArchiveFiles::writeArchiveFile(const VLJobViewItem& node, const QString& folder)
{
    QString error;
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(node, &error);
    if (bytes.isEmpty()) {
        VLLog::write(QStringLiteral("Unable to archive \"%1\": %2").arg(node.displayName(), error));
        return std::nullopt;
    }
    return writeArchiveBytes(bytes, node.displayName(), folder);
}

bool VLJobArchiveFiles::saveArchiveFile(const VLJobViewItem& node, const QString& path, QString* error)
{
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(node, error);
    if (bytes.isEmpty()) {
        return false;
    }
    // Whole or not at all: a file the user chose to replace is never left half written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

std::unique_ptr<VLJobViewItem> VLJobArchiveFiles::readArchiveFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = info.isFile() ? file.errorString() : QStringLiteral("not a file");
        return nullptr;
    }
    // Anything else named ".twk" is turned away by its first bytes, before it is read whole.
    const QByteArray head = file.peek(sizeof(VLArchiveFormat::magic));
    if (head != QByteArrayView(VLArchiveFormat::magic, sizeof(VLArchiveFormat::magic))) {
        *error = QStringLiteral("not a job archive");
        return nullptr;
    }
    // Read, not mapped: a file that shrinks while it is mapped would end the process.
    const QByteArray bytes = file.readAll();
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    if (!result) {
        *error = result.error;
        return nullptr;
    }
    return std::move(result.root);
}
