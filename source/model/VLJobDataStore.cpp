#include "VLJobDataStore.h"

#include "VLClock.h"
#include "VLDurableFile.h"
#include "VLJobDataBackups.h"
#include "VLLog.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {
size_t digestOf(QByteArrayView bytes)
{
    // Not a defence against anyone: it only tells whether a file still holds what was read or written.
    return qHash(bytes, size_t(0x7a3c9e51));
}

VLJobDataStore::FileState stateFrom(const struct stat& info)
{
    VLJobDataStore::FileState state;
    state.exists = true;
    state.device = quint64(info.st_dev);
    state.inode = quint64(info.st_ino);
    state.size = qint64(info.st_size);
    state.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

VLJobDataStore::FileState stateOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return stateFrom(info);
}

QString stamp()
{
    return VLClock::now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// `base` + `infix` + the time, with "-1", "-2", ... when a file of that name exists: never an earlier file's name.
QString freshName(const QString& base, const QString& infix)
{
    const QString first = base + infix + stamp();
    QString name = first;
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n) {
        name = first + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

} // namespace

std::unique_ptr<VLJobGroup> VLJobDataStore::decodeFile(const QString& path, QString* error, FileState* seen)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    struct stat info = {};
    const bool known = ::fstat(file.handle(), &info) == 0;
    // Read, not mapped: a mapping of a file that another program shrinks while it is read would end the process.
    const QByteArray bytes = file.readAll();
    if (known) {
        // The file as this load saw it: the inode that was opened and the bytes that were read from it.
        *seen = stateFrom(info);
        seen->digest = digestOf(bytes);
        seen->size = bytes.size();
    }
    VLUnarchiveResult result = m_treeDecoder ? m_treeDecoder(bytes) : VLTreeUnarchiver::unarchiveObjectWithData(bytes);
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
    m_guarded = false;
    m_expected.clear();
    m_besidePath.clear();
    if (!folder) {
        return outcome;
    }
    const QDir dir(*folder);
    const QString mainPath = dir.filePath(mainFileName());
    const QString backupPath = dir.filePath(backupFileName());
    // What each file was when this load looked at it; a file never read is recorded as it stood.
    FileState mainSeen = stateOf(mainPath);
    FileState backupSeen = stateOf(backupPath);

    bool loaded = false;
    QString error;
    if (QFileInfo::exists(mainPath)) {
        if (auto root = decodeFile(mainPath, &error, &mainSeen)) {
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
        if (auto root = decodeFile(backupPath, &error, &backupSeen)) {
            outcome.root = std::move(root);
            outcome.loadedPath = backupPath;
        } else {
            outcome.failed = true;
            m_unreadable.append(backupPath);
            VLLog::write(QStringLiteral("Could not read job data at location: \"%1\" (%2)").arg(backupPath, error));
        }
    }
    if (!m_unreadable.isEmpty()) {
        // The user may now restore a file while this session runs; what they put in place must survive it.
        m_guarded = true;
        m_expected.insert(mainPath, mainSeen);
        m_expected.insert(backupPath, backupSeen);
    }
    return outcome;
}

bool VLJobDataStore::unchangedSinceSeen(const QString& path) const
{
    const FileState expected = m_expected.value(path);
    const FileState now = stateOf(path);
    if (!expected.exists || !now.exists) {
        // A file that appeared is someone's restore; one that vanished, someone at work on one.
        return expected.exists == now.exists;
    }
    if (now.device != expected.device || now.inode != expected.inode || now.size != expected.size) {
        return false;
    }
    if (now.modifiedNs == expected.modifiedNs) {
        return true;
    }
    // Touched but perhaps not changed: the content decides.
    QFile file(path);
    return expected.digest && file.open(QIODevice::ReadOnly) && digestOf(file.readAll()) == *expected.digest;
}

bool VLJobDataStore::moveUnreadableFilesAside()
{
    QStringList stillInPlace;
    bool moved = false;
    for (const QString& path : std::as_const(m_unreadable)) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        const QString target = freshName(path, QStringLiteral(".unreadable-"));
        if (QFile::rename(path, target)) {
            moved = true;
            m_expected.insert(path, FileState{});
            VLLog::write(QStringLiteral("Moved unreadable job data aside to: \"%1\"").arg(target));
        } else {
            VLLog::write(
                QStringLiteral("Unable to move unreadable job data aside: \"%1\"; it is left untouched").arg(path));
            stillInPlace.append(path);
        }
    }
    m_unreadable = stillInPlace;
    return moved;
}

VLJobDataStore::SaveOutcome VLJobDataStore::saveBeside(const QString& folder, const QByteArray& bytes)
{
    SaveOutcome outcome;
    const QString mainPath = QDir(folder).filePath(mainFileName());
    const bool first = m_besidePath.isEmpty();
    if (first) {
        m_besidePath = freshName(mainPath, QStringLiteral(".unsaved-"));
    }
    QString error;
    if (!VLDurableFile::writeAtomically(m_besidePath, bytes, &error)) {
        outcome.error = error;
        VLLog::write(QStringLiteral("Unable to save job data at location: \"%1\" (%2)").arg(m_besidePath, error));
        return outcome;
    }
    VLDurableFile::syncFolder(folder);
    if (first) {
        VLLog::write(QStringLiteral("The job data file was replaced while Tarnwick ran; it is left as it is, and this "
                                    "session's job data was saved to: \"%1\"")
                         .arg(m_besidePath));
    }
    outcome.saved = true;
    outcome.path = m_besidePath;
    return outcome;
}

void VLJobDataStore::backUpBeforeTheDaysFirstChange(const QString& folder, const QByteArray& bytes)
{
    const QDateTime now = VLClock::now().toLocalTime();
    if (m_backupDay == now.date()) {
        return;
    }
    VLJobDataBackups backups(folder);
    if (backups.hasBackupOn(now.date())) {
        m_backupDay = now.date();
        return;
    }
    const QDir dir(folder);
    for (const QString& name : {mainFileName(), backupFileName()}) {
        const QString path = dir.filePath(name);
        if (m_unreadable.contains(path) || !QFileInfo(path).isFile()) {
            // A file that did not read stays where it is, for the user; the next one is the file that is there.
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            VLLog::write(QStringLiteral("Unable to read \"%1\" to back it up (%2)").arg(path, file.errorString()));
            return;
        }
        const QByteArray present = file.readAll();
        if (present == bytes) {
            // A save that changes nothing makes no day of its own among the backups.
            return;
        }
        QString error;
        if (!backups.addBackup(present, now, &error).isEmpty()) {
            m_backupDay = now.date();
        }
        return;
    }
}

VLJobDataStore::SaveOutcome VLJobDataStore::save(const VLJobGroup& root, const std::optional<QString>& folder)
{
    SaveOutcome outcome;
    const QString folderPath = folder.value_or(QString());
    QString encodeError;
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(root, &encodeError);
    if (bytes.isEmpty()) {
        VLLog::write(QStringLiteral("Could not create job data to save"));
        outcome.error = encodeError;
        return outcome;
    }

    const QDir dir(folderPath);
    const QString mainPath = dir.filePath(mainFileName());
    const QString backupPath = dir.filePath(backupFileName());
    if (folder && m_guarded &&
        (!m_besidePath.isEmpty() || !unchangedSinceSeen(mainPath) || !unchangedSinceSeen(backupPath))) {
        // A file that changed since is never moved or written over; the next start reads it.
        return saveBeside(folderPath, bytes);
    }
    const bool movedAside = folder && moveUnreadableFilesAside();
    if (folder) {
        backUpBeforeTheDaysFirstChange(folderPath, bytes);
    }

    // A file that could not be moved aside is never written over.
    const auto write = [&](const QString& path, QString* error) {
        if (!folder) {
            *error = QStringLiteral("there is no folder for the job data");
            return false;
        }
        if (m_unreadable.contains(path)) {
            *error = QStringLiteral("the unreadable file in its place could not be moved aside");
            return false;
        }
        if (!VLDurableFile::writeAtomically(path, bytes, error)) {
            return false;
        }
        if (m_guarded) {
            FileState written = stateOf(path);
            written.digest = digestOf(bytes);
            m_expected.insert(path, written);
        }
        return true;
    };
    QString mainError;
    const bool mainSaved = write(mainPath, &mainError);
    if (!mainSaved) {
        VLLog::write(
            QStringLiteral("Unable to save job data at location: \"%1\"\nAttempting to save backup file... (%2)")
                .arg(folderPath, mainError));
    }
    QString backupError;
    const bool backupSaved = write(backupPath, &backupError);
    if (!mainSaved) {
        if (backupSaved) {
            VLLog::write(QStringLiteral("Saved backup file at location: \"%1\"").arg(folderPath));
        } else {
            VLLog::write(
                QStringLiteral("Unable to save backup file at location: \"%1\" (%2)").arg(folderPath, backupError));
        }
    }
    if (folder && (mainSaved || backupSaved || movedAside)) {
        VLDurableFile::syncFolder(folderPath);
    }
    outcome.saved = mainSaved;
    outcome.error = mainError;
    outcome.path = mainSaved ? mainPath : QString();
    outcome.backupPath = !mainSaved && backupSaved ? backupPath : QString();
    return outcome;
}

QStringList VLJobDataStore::removeSaveLeftovers(const QString& folder)
{
    // QSaveFile links its finished temporary file as the final name plus "." and six random letters, then renames it
    // into place; a kill between the two leaves it. Names of that form that look like words ("backup", "Before",
    // "OLDONE") are left alone, since a user may have named a copy so; so is anything that is not a regular file of
    // ours holding an archive.
    static const QRegularExpression leftover(QStringLiteral("^~?jobData\\.twk\\.([A-Za-z]{6})$"));
    static const QRegularExpression wordLike(QStringLiteral("^(?:[a-z]{6}|[A-Z]{6}|[A-Z][a-z]{5})$"));
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch() || wordLike.match(match.captured(1)).hasMatch()) {
            continue;
        }
        const QString path = dir.filePath(name);
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) ||
            file.read(sizeof VLArchiveFormat::magic) !=
                QByteArrayView(VLArchiveFormat::magic, sizeof VLArchiveFormat::magic)) {
            continue;
        }
        file.close();
        if (QFile::remove(path)) {
            removed.append(name);
            VLLog::write(QStringLiteral("Removed the temporary file of an interrupted save: \"%1\"").arg(path));
        }
    }
    if (!removed.isEmpty()) {
        VLDurableFile::syncFolder(folder);
    }
    return removed;
}
