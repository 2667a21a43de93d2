#include "VLJobDataStore.h"

#include "VLArchiver.h"
#include "VLClock.h"
#include "VLLog.h"
#include "VLUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::unique_ptr<VLJobGroup> VLJobDataStore::decodeFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    // Read, not mapped: a mapping of a file that another program shrinks while it is read would end the process.
    const QByteArray bytes = file.readAll();
    VLUnarchiveResult result = VLUnarchiver::unarchiveObjectWithData(bytes);
    if (!result) {
        *error = result.error;
        return nullptr;
    }
    if (!result.root->isGroup()) {
        // A job archive put in place of the job data file is not a tree: loading it would lose every other job at
        // the next save.
        *error = QStringLiteral("the file holds a single job, not a job tree");
        return nullptr;
    }
    return std::unique_ptr<VLJobGroup>(static_cast<VLJobGroup*>(result.root.release()));
}

VLJobDataStore::LoadOutcome VLJobDataStore::load(const std::optional<QString>& folder)
{
    LoadOutcome outcome;
    m_unreadable.clear();
    if (!folder) {
        return outcome;
    }
    const QDir dir(*folder);
    const QString mainPath = dir.filePath(mainFileName());
    const QString backupPath = dir.filePath(backupFileName());

    bool loaded = false;
    QString error;
    if (QFileInfo::exists(mainPath)) {
        if (auto root = decodeFile(mainPath, &error)) {
            outcome.root = std::move(root);
            outcome.loadedPath = mainPath;
            loaded = true;
        } else {
            outcome.failed = true;
            m_unreadable.append(mainPath);
            VLLog::write(QStringLiteral("Could not read job data at location: \"%1\" (%2)").arg(mainPath, error));
        }
    } else if (!QFileInfo::exists(backupPath)) {
        // First start: the caller's empty tree stays.
        loaded = true;
    }

    if (!loaded && QFileInfo::exists(backupPath)) {
        outcome.failed = false;
        if (auto root = decodeFile(backupPath, &error)) {
            outcome.root = std::move(root);
            outcome.loadedPath = backupPath;
        } else {
            outcome.failed = true;
            m_unreadable.append(backupPath);
            VLLog::write(QStringLiteral("Could not read job data at location: \"%1\" (%2)").arg(backupPath, error));
        }
    }
    return outcome;
}

void VLJobDataStore::moveUnreadableFilesAside()
{
    QStringList stillInPlace;
    const QString stamp = VLClock::now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const QString& path : std::as_const(m_unreadable)) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        QString target = path + QStringLiteral(".unreadable-") + stamp;
        for (int n = 1; QFileInfo::exists(target); ++n) {
            target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
        }
        if (QFile::rename(path, target)) {
            VLLog::write(QStringLiteral("Moved unreadable job data aside to: \"%1\"").arg(target));
        } else {
            VLLog::write(
                QStringLiteral("Unable to move unreadable job data aside: \"%1\"; it is left untouched").arg(path));
            stillInPlace.append(path);
        }
    }
    m_unreadable = stillInPlace;
}

namespace {
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
} // namespace

bool VLJobDataStore::save(const VLJobGroup& root, const std::optional<QString>& folder)
{
    const QString folderPath = folder.value_or(QString());
    const QByteArray bytes = VLArchiver::archivedDataWithRootObject(root);
    if (bytes.isEmpty()) {
        VLLog::write(QStringLiteral("Could not create job data to save"));
        return false;
    }
    moveUnreadableFilesAside();

    const QDir dir(folderPath);
    const QString mainPath = dir.filePath(mainFileName());
    const QString backupPath = dir.filePath(backupFileName());
    // A file that could not be moved aside is never written over.
    const bool mainBlocked = m_unreadable.contains(mainPath);
    const bool backupBlocked = m_unreadable.contains(backupPath);

    const bool mainSaved = folder && !mainBlocked && writeAtomically(mainPath, bytes);
    if (!mainSaved) {
        VLLog::write(QStringLiteral("Unable to save job data at location: \"%1\"\nAttempting to save backup file...")
                         .arg(folderPath));
    }
    const bool backupSaved = folder && !backupBlocked && writeAtomically(backupPath, bytes);
    if (!mainSaved) {
        if (backupSaved) {
            VLLog::write(QStringLiteral("Saved backup file at location: \"%1\"").arg(folderPath));
        } else {
            VLLog::write(QStringLiteral("Unable to save backup file at location: \"%1\"").arg(folderPath));
        }
    }
    return mainSaved;
}
