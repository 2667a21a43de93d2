#include "VLJobDataStore.h"

#include "VLClock.h"
#include "VLDurableFile.h"
#include "VLJobDataBackups.h"
#include "VLJobDataOutline.h"
#include "VLLog.h"
#include "VLStagedFile.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <system_error>
#include <thread>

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
    state.statusChangedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    state.mode = quint32(info.st_mode);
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

// Whether nothing at all happened to the file: not replaced, written, touched or given other permissions.
bool sameFile(const VLJobDataStore::FileState& a, const VLJobDataStore::FileState& b)
{
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs && a.statusChangedNs == b.statusChangedNs && a.mode == b.mode;
}

// `base` + `infix` + the time, with "-1", "-2", ... when a file of that name exists: never an earlier file's name.
QString freshName(const QString& base, const QString& infix, const QDateTime& now)
{
    const QString first = base + infix + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = first;
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n) {
        name = first + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

// Makes the outline beside the job data file describe it: the file of state `main` holds `tree`.
void describeInOutline(const QString& folder, const VLJobDataStore::FileState& main, const VLTreeSnapshot& tree)
{
    if (!main.exists) {
        return;
    }
    const VLJobDataOutline::Identity identity{main.device, main.inode, main.size, main.modifiedNs,
                                              main.statusChangedNs};
    QString error;
    if (!VLJobDataOutline::write(folder, identity, tree, &error)) {
        VLLog::write(QStringLiteral("Unable to write the outline of the job data in \"%1\" (%2); the next start reads "
                                    "the whole file before it shows the window")
                         .arg(folder, error));
    }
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

VLJobDataStore::~VLJobDataStore()
{
    // The process may end as soon as the store is gone: every save asked for is on the disk first.
    m_worker.waitForAll();
}

std::optional<VLJobDataStore::LoadOutcome> VLJobDataStore::loadOutline(const std::optional<QString>& folder)
{
    m_worker.waitForAll();
    if (!folder) {
        return std::nullopt;
    }
    std::unique_ptr<VLJobGroup> root = VLJobDataOutline::read(*folder);
    if (!root) {
        return std::nullopt;
    }
    LoadOutcome outcome;
    outcome.root = std::move(root);
    outcome.loadedPath = QDir(*folder).filePath(mainFileName());
    return outcome;
}

VLJobDataStore::LoadOutcome VLJobDataStore::load(const std::optional<QString>& folder)
{
    // The state below belongs to the saving thread while a save runs.
    m_worker.waitForAll();
    LoadOutcome outcome;
    m_written.reset();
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
            // So that the next start finds the tree without reading this file first, if this one could not.
            describeInOutline(*folder, mainSeen, VLTreeSnapshot::outlineOf(*root));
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

bool VLJobDataStore::moveUnreadableFilesAside(const QDateTime& now)
{
    QStringList stillInPlace;
    bool moved = false;
    for (const QString& path : std::as_const(m_unreadable)) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        const QString target = freshName(path, QStringLiteral(".unreadable-"), now);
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

VLJobDataStore::SaveOutcome VLJobDataStore::saveBeside(const QString& folder, const QByteArray& bytes,
                                                       const QDateTime& now)
{
    SaveOutcome outcome;
    const QString mainPath = QDir(folder).filePath(mainFileName());
    const bool first = m_besidePath.isEmpty();
    if (first) {
        m_besidePath = freshName(mainPath, QStringLiteral(".unsaved-"), now);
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

void VLJobDataStore::backUpBeforeTheDaysFirstChange(const QString& folder, const QByteArray& bytes,
                                                    const QDateTime& now)
{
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

VLJobDataStore::Request VLJobDataStore::requestFor(const VLJobGroup& root, const std::optional<QString>& folder) const
{
    return Request{VLTreeSnapshot::of(root), folder, VLClock::now().toLocalTime()};
}

VLJobDataStore::SaveOutcome VLJobDataStore::save(const VLJobGroup& root, const std::optional<QString>& folder)
{
    // Filled on the saving thread; read here once the wait is over, which the worker's lock orders after it.
    auto outcome = std::make_shared<SaveOutcome>();
    const quint64 number =
        m_worker.submit([this, outcome, request = std::make_shared<Request>(requestFor(root, folder))]() mutable {
            *outcome = write(std::move(*request));
        });
    // Nothing else is handed over while this thread waits, so this save is never replaced.
    m_worker.waitFor(number);
    return std::move(*outcome);
}

namespace {
// Answers one background save exactly once, on the context's thread: with the outcome of its write, or, when it is
// released unwritten (a later save replaced it), as superseded.
class SaveAnswer
{
public:
    SaveAnswer(QObject* context, VLJobDataStore::Completion done)
        : m_context(context)
        , m_done(std::move(done))
    {}
    ~SaveAnswer()
    {
        if (!m_answered) {
            VLJobDataStore::SaveOutcome superseded;
            superseded.superseded = true;
            answer(std::move(superseded));
        }
    }
    SaveAnswer(const SaveAnswer&) = delete;
    SaveAnswer& operator=(const SaveAnswer&) = delete;

    void answer(VLJobDataStore::SaveOutcome outcome)
    {
        m_answered = true;
        if (m_context && m_done) {
            // Queued also from the window's own thread, so that the answer never runs inside the caller's call.
            QMetaObject::invokeMethod(
                m_context, [done = std::move(m_done), outcome = std::move(outcome)] { done(outcome); },
                Qt::QueuedConnection);
        }
    }

private:
    QObject* m_context;
    VLJobDataStore::Completion m_done;
    bool m_answered = false;
};
} // namespace

void VLJobDataStore::saveInBackground(const VLJobGroup& root, const std::optional<QString>& folder, QObject* context,
                                      Completion done)
{
    m_worker.submit([this, request = std::make_shared<Request>(requestFor(root, folder)),
                     answer = std::make_shared<SaveAnswer>(context, std::move(done))]() mutable {
        answer->answer(write(std::move(*request)));
    });
}

void VLJobDataStore::waitForSaves()
{
    m_worker.waitForAll();
}

void VLJobDataStore::setBeforeWrite(std::function<void(const QByteArray&)> hook)
{
    m_worker.waitForAll();
    m_beforeWrite = std::move(hook);
}

QStringList VLJobDataStore::unreadableFiles()
{
    m_worker.waitForAll();
    return m_unreadable;
}

bool VLJobDataStore::unchangedSinceWritten(const Request& request) const
{
    if (!m_written || m_written->folder != request.folder || !m_unreadable.isEmpty()) {
        return false;
    }
    // Files first: a stat each is cheaper than comparing the trees.
    for (const auto& [path, state] : m_written->files) {
        if (!sameFile(stateOf(path), state)) {
            return false;
        }
    }
    return request.snapshot.holdsTheSameAs(m_written->snapshot);
}

VLJobDataStore::SaveOutcome VLJobDataStore::write(Request request)
{
    if (unchangedSinceWritten(request)) {
        // The files hold this very tree already: writing it again would change nothing but the time it takes.
        return m_written->outcome;
    }
    QString encodeError;
    const QByteArray bytes = request.snapshot.encode(&encodeError);
    if (bytes.isEmpty()) {
        VLLog::write(QStringLiteral("Could not create job data to save"));
        SaveOutcome outcome;
        outcome.error = encodeError;
        return outcome;
    }
    if (m_beforeWrite) {
        m_beforeWrite(bytes);
    }
    std::vector<QString> written;
    SaveOutcome outcome = writeBytes(bytes, request.folder, request.now, &written);
    if (outcome.saved && request.folder && outcome.path == QDir(*request.folder).filePath(mainFileName())) {
        describeInOutline(*request.folder, stateOf(outcome.path), request.snapshot);
    }
    // Only a save that wrote every file it meant to lets a later one of the same tree write nothing: after any
    // failure the next save tries them all again.
    m_written.reset();
    if (!written.empty()) {
        Written record{request.folder, std::move(request.snapshot), {}, outcome};
        for (const QString& path : written) {
            record.files.emplace_back(path, stateOf(path));
        }
        m_written = std::move(record);
    }
    return outcome;
}

VLJobDataStore::SaveOutcome VLJobDataStore::writeBytes(const QByteArray& bytes, const std::optional<QString>& folder,
                                                       const QDateTime& now, std::vector<QString>* writtenFiles)
{
    SaveOutcome outcome;
    const QString folderPath = folder.value_or(QString());
    const QDir dir(folderPath);
    const QString mainPath = dir.filePath(mainFileName());
    const QString backupPath = dir.filePath(backupFileName());
    if (folder && m_guarded &&
        (!m_besidePath.isEmpty() || !unchangedSinceSeen(mainPath) || !unchangedSinceSeen(backupPath))) {
        // A file that changed since is never moved or written over; the next start reads it.
        SaveOutcome beside = saveBeside(folderPath, bytes, now);
        if (beside) {
            *writtenFiles = {beside.path};
        }
        return beside;
    }
    const bool movedAside = folder && moveUnreadableFilesAside(now);
    if (folder) {
        backUpBeforeTheDaysFirstChange(folderPath, bytes, now);
    }

    // A file that could not be moved aside is never written over.
    const auto mayWrite = [&](const QString& path, QString* error) {
        if (!folder) {
            *error = QStringLiteral("there is no folder for the job data");
            return false;
        }
        if (m_unreadable.contains(path)) {
            *error = QStringLiteral("the unreadable file in its place could not be moved aside");
            return false;
        }
        return true;
    };
    std::optional<size_t> digest;
    const auto commit = [&](VLStagedFile& file, const QString& path, QString* error) {
        if (!file.commit(error)) {
            return false;
        }
        if (m_guarded) {
            if (!digest) {
                digest = digestOf(bytes);
            }
            FileState written = stateOf(path);
            written.digest = digest;
            m_expected.insert(path, written);
        }
        return true;
    };
    // Both temporary files are written and synced at once, the backup's on a thread of its own, and then put in
    // place in turn, the main file first: a kill leaves what it left when they were written one after the other, and
    // the save takes little more than the time of one file.
    VLStagedFile mainFile(mainPath);
    VLStagedFile backupFile(backupPath);
    QString mainError;
    QString backupError;
    bool backupStaged = false;
    const auto stageBackup = [&] {
        backupStaged = backupFile.stage(bytes, &backupError);
    };
    std::thread backupWriter;
    if (mayWrite(backupPath, &backupError)) {
        try {
            backupWriter = std::thread(stageBackup);
        } catch (const std::system_error&) {
            // No thread to be had: the backup follows the main file.
        }
    }
    const bool mainSaved =
        mayWrite(mainPath, &mainError) && mainFile.stage(bytes, &mainError) && commit(mainFile, mainPath, &mainError);
    if (backupWriter.joinable()) {
        backupWriter.join();
    } else if (backupError.isEmpty()) {
        stageBackup();
    }
    if (!mainSaved) {
        VLLog::write(
            QStringLiteral("Unable to save job data at location: \"%1\"\nAttempting to save backup file... (%2)")
                .arg(folderPath, mainError));
    }
    const bool backupSaved = backupStaged && commit(backupFile, backupPath, &backupError);
    if (!mainSaved && backupSaved) {
        VLLog::write(QStringLiteral("Saved backup file at location: \"%1\"").arg(folderPath));
    } else if (!backupSaved) {
        // Also when the main file was written: the next save tries the backup again, and the log says why it is old.
        VLLog::write(
            QStringLiteral("Unable to save backup file at location: \"%1\" (%2)").arg(folderPath, backupError));
    }
    if (folder && (mainSaved || backupSaved || movedAside)) {
        VLDurableFile::syncFolder(folderPath);
    }
    if (mainSaved && backupSaved) {
        *writtenFiles = {mainPath, backupPath};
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
