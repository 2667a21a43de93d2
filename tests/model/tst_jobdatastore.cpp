/*
 * Runs the job data store against real files in a folder made afresh for each test. Small trees
 * are archived into a main file and a backup, the store loads or saves, and the tests then compare
 * bytes, file identities, permissions and collected log lines. Background saves are steered
 * through a hook that runs before a write, with semaphores to hold a write at a known point. Their
 * answers arrive as posted events, so a test must deliver these itself after waiting for the
 * saves. What a store met at load decides what its first save does with the files, so the order of
 * load, outside change and save matters throughout.
 */
#include "KRUtility.h"
#include "VLJob.h"
#include "VLJobDataStore.h"
#include "VLJobGroup.h"
#include "VLLog.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// What a test puts in place of the main file or the backup. Missing and Empty both yield no bytes,
// so the caller must tell them apart by not creating a file for Missing.
enum class FileState
{
    Missing,
    Empty,
    TreeA,
    TreeB,
    Damaged,
    SingleJob
};

// Builds a root with a single job. Task i gets the time 60 * i, so three tasks hold 0, 60 and 120,
// and the default single task holds 0. Numbered descriptions make the archive grow with the task
// count, which the tests of a full disk and of a slow write use.
std::unique_ptr<VLJobGroup> tree(const QString& jobName, int tasks = 1)
{
    auto root = std::make_unique<VLJobGroup>(-1);
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(jobName);
    for (int i = 0; i < tasks; ++i) {
        job->insertTask(std::make_unique<VLTask>(60.0 * i, QStringLiteral("Task number %1 with a description").arg(i)),
                        i);
    }
    root->insertChild(std::move(job), 0);
    return root;
}

QByteArray bytesFor(FileState state)
{
    switch (state) {
    case FileState::Missing:
    case FileState::Empty:
        return {};
    case FileState::TreeA:
        return VLTreeArchiver::archivedDataWithRootObject(*tree(u"A"_qs));
    case FileState::TreeB:
        return VLTreeArchiver::archivedDataWithRootObject(*tree(u"B"_qs));
    case FileState::Damaged: {
        QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*tree(u"C"_qs));
        // Half of a sound archive: it starts correctly and breaks off, as opposed to bytes that
        // were never an archive.
        bytes.truncate(bytes.size() / 2);
        return bytes;
    }
    case FileState::SingleJob: {
        // A complete archive whose root is a job instead of a group, so it fails for its kind and
        // not for damage.
        VLJob job;
        job.setDisplayName(u"Lonely"_qs);
        return VLTreeArchiver::archivedDataWithRootObject(job);
    }
    }
    return {};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Opening for writing alone empties an existing file but keeps its inode. A failed check
    // leaves only this helper, not the test that called it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Missing and unreadable files both read as empty, which is why some tests also check that the
    // result is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString firstJobName(const VLJobGroup* root)
{
    // A null root and a root without children both give an empty string, so the load table can use
    // that for "nothing loaded".
    return root && root->numberOfChildren() ? root->childAtIndex(0)->displayName() : QString();
}

// The name of the first job of an archive, or "" when it does not decode.
QString firstJobNameIn(const QByteArray& bytes)
{
    const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    return result ? firstJobName(result.root->asGroup()) : QString();
}

// Tells whether a file was left alone. A rename over it brings another inode, and writing in place
// or changing its mode moves the change time, even when the bytes stay equal. Two files that
// cannot be examined compare equal, as both keep the defaults.
struct FileIdentity
{
    ino_t inode = 0;
    qint64 changedNs = -1;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    // The seconds are widened to 64 bits before the multiplication, so the product does not
    // overflow: 2 s and 5 ns become 2000000005.
    return {info.st_ino, qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// Runs the first argument as a program with the rest as its arguments, so the list must not be
// empty. Without root rights it returns false and starts nothing, which callers take as a reason
// to skip.
bool runAsRoot(const QStringList& args)
{
    if (geteuid() != 0) {
        return false;
    }
    return QProcess::execute(args.first(), args.mid(1)) == 0;
}
} // namespace

// The job data file and its backup: the load procedure with its fallback, atomic saves, and unreadable files kept.
class TestJobDataStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these two around each test function, and around each row of one that has data,
    // so no row sees the files or log lines of another.
    void init();
    void cleanup();

    void load_data();
    void load();
    void noFolderLoadsNothing();
    void firstSaveCreatesBothFilesEqual();
    void unreadableFilesAreMovedAsideBeforeTheFirstSave();
    void movingAsideNeverOverwritesAnEarlierCopy();
    void saveIntoVanishedFolderLogs();
    void treeThatCannotBeEncodedIsNotSaved();
    void saveWithMainBlockedStillWritesBackup();
    void saveIntoFullOrReadOnlyDiskKeepsPreviousFiles_data();
    void saveIntoFullOrReadOnlyDiskKeepsPreviousFiles();
    void restoreWhileRunningIsNeverUndone_data();
    void restoreWhileRunningIsNeverUndone();
    void touchedButUnchangedFileIsMovedAside();
    void filesArePrivateWhateverTheUmask();
    void leftoversOfInterruptedSavesAreRemoved_data();
    void leftoversOfInterruptedSavesAreRemoved();
    void savesThatComeFasterThanTheWriteKeepTheNewest();
    void theQuitWaitsForTheWriteInProgress_data();
    void theQuitWaitsForTheWriteInProgress();
    void aTreeTheFilesHoldIsNotWrittenAgain_data();
    void aTreeTheFilesHoldIsNotWrittenAgain();
    void failedBackgroundSaveIsLoggedAndTriedAgain_data();
    void failedBackgroundSaveIsLoggedAndTriedAgain();

private:
    QString mainPath() const { return m_folder + u"/jobData.twk"_qs; }
    QString backupPath() const { return m_folder + u"/~jobData.twk"_qs; }

    // Owns the test's surroundings, including the clock that dates the files moved aside;
    // resetting it ends them.
    std::unique_ptr<VLTestEnvironment> m_env;
    QString m_folder;
    // Lines logged since the last clear, in order. Tests clear it just before the step whose
    // messages they count.
    QStringList m_log;
};

void TestJobDataStore::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_folder = m_env->applicationFolder();
    QVERIFY(QDir().mkpath(m_folder));
    m_log.clear();
    // The sink captures this object, so cleanup has to take it out again.
    VLLog::setSink([this](const QString& line) { m_log.append(line); });
}

void TestJobDataStore::cleanup()
{
    // Taken out before the environment goes, so that nothing logged while it is torn down lands in
    // the test's list.
    VLLog::setSink({});
    m_env.reset();
}

// Each row gives the two files and what a load makes of them. A load counts as failed only when a
// file was there and none could be used, so a first start is no failure. The last column counts
// the files found unreadable: a damaged backup counts only if the main file did not load, hence 0
// for a sound main file with a damaged backup and 2 when both are damaged.
void TestJobDataStore::load_data()
{
    QTest::addColumn<FileState>("main");
    QTest::addColumn<FileState>("backup");
    QTest::addColumn<QString>("loadedJob"); // empty: nothing loaded, the empty tree stays
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("unreadable");

    QTest::newRow("first start") << FileState::Missing << FileState::Missing << QString() << false << 0;
    QTest::newRow("main sound") << FileState::TreeA << FileState::TreeB << u"A"_qs << false << 0;
    QTest::newRow("main missing, backup sound") << FileState::Missing << FileState::TreeB << u"B"_qs << false << 0;
    QTest::newRow("main damaged, backup sound") << FileState::Damaged << FileState::TreeB << u"B"_qs << false << 1;
    QTest::newRow("both damaged") << FileState::Damaged << FileState::Damaged << QString() << true << 2;
    QTest::newRow("main damaged, no backup") << FileState::Damaged << FileState::Missing << QString() << true << 1;
    QTest::newRow("main missing, backup damaged") << FileState::Missing << FileState::Damaged << QString() << true << 1;
    QTest::newRow("main sound, backup damaged") << FileState::TreeA << FileState::Damaged << u"A"_qs << false << 0;
    QTest::newRow("single job in place of the tree")
        << FileState::SingleJob << FileState::Missing << QString() << true << 1;
    QTest::newRow("empty main, backup sound") << FileState::Empty << FileState::TreeB << u"B"_qs << false << 1;
}

void TestJobDataStore::load()
{
    QFETCH(FileState, main);
    QFETCH(FileState, backup);
    QFETCH(QString, loadedJob);
    QFETCH(bool, failed);
    QFETCH(int, unreadable);
    // Empty does create a file, of zero bytes, which the load must report as unreadable rather
    // than as missing.
    if (main != FileState::Missing) {
        writeFile(mainPath(), bytesFor(main));
    }
    if (backup != FileState::Missing) {
        writeFile(backupPath(), bytesFor(backup));
    }
    VLJobDataStore store;
    VLJobDataStore::LoadOutcome outcome = store.load(m_folder);
    QCOMPARE(firstJobName(outcome.root.get()), loadedJob);
    // A root must come back exactly when a name is expected; without this, a root without jobs
    // would pass as nothing loaded.
    QCOMPARE(outcome.root != nullptr, !loadedJob.isEmpty());
    QCOMPARE(outcome.failed, failed);
    QCOMPARE(store.unreadableFiles().size(), unreadable);
}

// Having no folder is no failure for a load, but a save must report it, with one line for the main
// file and one for the backup.
void TestJobDataStore::noFolderLoadsNothing()
{
    VLJobDataStore store;
    VLJobDataStore::LoadOutcome outcome = store.load(std::nullopt);
    QVERIFY(!outcome.root);
    QVERIFY(!outcome.failed);
    QVERIFY(!store.save(*tree(u"X"_qs), std::nullopt));
    QCOMPARE(m_log.size(), 2);
    QVERIFY(m_log.at(0).startsWith(u"Unable to save job data at location: "_qs));
    QVERIFY(m_log.at(1).startsWith(u"Unable to save backup file at location: "_qs));
}

void TestJobDataStore::firstSaveCreatesBothFilesEqual()
{
    VLJobDataStore store;
    QVERIFY(!store.load(m_folder).root);
    QVERIFY(store.save(*tree(u"Saved"_qs), m_folder));
    const QByteArray main = readFile(mainPath());
    QVERIFY(!main.isEmpty());
    QCOMPARE(readFile(backupPath()), main);
    QVERIFY(m_log.isEmpty());

    // A second store knows nothing of the first one's save, so what it loads must come from the
    // disk.
    VLJobDataStore again;
    QCOMPARE(firstJobName(again.load(m_folder).root.get()), u"Saved"_qs);
}

void TestJobDataStore::unreadableFilesAreMovedAsideBeforeTheFirstSave()
{
    const QByteArray damagedMain = bytesFor(FileState::Damaged);
    // Cut to seven bytes so that the two damaged files differ and a mix-up of the copies moved
    // aside would show.
    const QByteArray damagedBackup = damagedMain.left(7);
    writeFile(mainPath(), damagedMain);
    writeFile(backupPath(), damagedBackup);
    // Given as local time and then converted, so the suffix reads 20260304-050607 in whatever time
    // zone the test runs.
    m_env->clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toUTC());

    VLJobDataStore store;
    QVERIFY(store.load(m_folder).failed);
    // Nothing happens to the files until something is saved.
    QCOMPARE(readFile(mainPath()), damagedMain);
    // Drops what the load logged; the count below is for the save alone.
    m_log.clear();

    QVERIFY(store.save(*tree(u"Fresh"_qs), m_folder));
    QCOMPARE(readFile(mainPath() + u".unreadable-20260304-050607"_qs), damagedMain);
    QCOMPARE(readFile(backupPath() + u".unreadable-20260304-050607"_qs), damagedBackup);
    // One line for each file moved aside, the main file's first.
    QCOMPARE(m_log.size(), 2);
    QVERIFY(m_log.at(0).contains(u"jobData.twk.unreadable-20260304-050607"_qs));
    QVERIFY(m_log.at(1).contains(u"~jobData.twk.unreadable-20260304-050607"_qs));
    QVERIFY(store.unreadableFiles().isEmpty());

    // Later saves simply write.
    m_log.clear();
    // Another name makes this a changed tree, so the save has something to write and cannot pass
    // by doing nothing.
    QVERIFY(store.save(*tree(u"Fresher"_qs), m_folder));
    QVERIFY(m_log.isEmpty());
    // The two set aside, the two written and the outline of the main file.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), 5);
}

void TestJobDataStore::movingAsideNeverOverwritesAnEarlierCopy()
{
    m_env->clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toUTC());
    const QString taken = mainPath() + u".unreadable-20260304-050607"_qs;
    // With the plain name and the suffix -1 both taken, the file must go to the next free name,
    // which ends in -2.
    writeFile(taken, "earlier");
    writeFile(taken + u"-1"_qs, "earlier too");
    writeFile(mainPath(), "not an archive");

    VLJobDataStore store;
    QVERIFY(store.load(m_folder).failed);
    QVERIFY(store.save(*tree(u"Fresh"_qs), m_folder));
    QCOMPARE(readFile(taken), QByteArray("earlier"));
    QCOMPARE(readFile(taken + u"-1"_qs), QByteArray("earlier too"));
    QCOMPARE(readFile(taken + u"-2"_qs), QByteArray("not an archive"));
}

void TestJobDataStore::saveIntoVanishedFolderLogs()
{
    VLJobDataStore store;
    // The folder goes after the store is made, so the save itself runs into the missing path. Both
    // writes are attempted, and each message carries the system's reason.
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(!store.save(*tree(u"X"_qs), m_folder));
    QCOMPARE(
        m_log,
        (QStringList{
            u"Unable to save job data at location: \"%1\"\nAttempting to save backup file... (No such file or directory)"_qs
                .arg(m_folder),
            u"Unable to save backup file at location: \"%1\" (No such file or directory)"_qs.arg(m_folder),
        }));
}

void TestJobDataStore::treeThatCannotBeEncodedIsNotSaved()
{
    VLJobDataStore store;
    // Gives both files known contents, so the comparison at the end can show that the refused save
    // left them alone.
    QVERIFY(store.save(*tree(u"Before"_qs), m_folder));
    const QByteArray before = readFile(mainPath());
    // Deeper than any file may nest: the writer refuses it rather than write what could not be read back.
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* level = root.get();
    for (int i = 0; i < 300; ++i) {
        auto sub = std::make_unique<VLJobGroup>();
        // The pointer is taken before ownership moves into the parent. The root then owns the
        // whole chain, and the loop goes on from the newest level.
        VLJobGroup* raw = sub.get();
        level->insertChild(std::move(sub), 0);
        level = raw;
    }
    m_log.clear();
    QVERIFY(!store.save(*root, m_folder));
    // A single line, with none for either file: encoding fails before any writing is tried.
    QCOMPARE(m_log, QStringList{u"Could not create job data to save"_qs});
    QCOMPARE(readFile(mainPath()), before);
    QCOMPARE(readFile(backupPath()), before);
}

void TestJobDataStore::saveWithMainBlockedStillWritesBackup()
{
    // A directory where the main file belongs makes only that write fail.
    QVERIFY(QDir().mkpath(mainPath()));
    VLJobDataStore store;
    // The outcome speaks for the main file, so it is false even though the backup gets written.
    QVERIFY(!store.save(*tree(u"X"_qs), m_folder));
    QVERIFY(!readFile(backupPath()).isEmpty());
    QCOMPARE(m_log.size(), 2);
    // The first line reports the main file's failure, this second one the backup that was saved
    // all the same.
    QCOMPARE(m_log.at(1), u"Saved backup file at location: \"%1\""_qs.arg(m_folder));
}

void TestJobDataStore::saveIntoFullOrReadOnlyDiskKeepsPreviousFiles_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("full disk") << false;
    QTest::newRow("read-only folder") << true;
}

void TestJobDataStore::saveIntoFullOrReadOnlyDiskKeepsPreviousFiles()
{
    QFETCH(bool, readOnly);
    // A small file system of our own makes a full or read-only disk real; it needs the right to mount one.
    if (!runAsRoot({u"mount"_qs, u"-t"_qs, u"tmpfs"_qs, u"-o"_qs, u"size=96k"_qs, u"tarnwick-test"_qs, m_folder})) {
        QSKIP("needs the right to mount a small file system");
    }
    // Made only once the mount has succeeded, and run however the test ends, a failed check
    // included. The store is declared later and so destroyed earlier, before its folder is
    // unmounted.
    const auto unmount = qScopeGuard([this] { runAsRoot({u"umount"_qs, m_folder}); });

    VLJobDataStore store;
    QVERIFY(store.save(*tree(u"Small"_qs), m_folder));
    const QByteArray before = readFile(mainPath());
    if (readOnly) {
        // Switched to read-only after the first save, which had to be able to write the files that
        // must survive.
        QVERIFY(runAsRoot({u"mount"_qs, u"-o"_qs, u"remount,ro"_qs, m_folder}));
    }
    m_log.clear();
    // Large enough that two copies cannot fit beside the old ones.
    QVERIFY(!store.save(*tree(u"Large"_qs, readOnly ? 1 : 2000), m_folder));
    QCOMPARE(readFile(mainPath()), before);
    QCOMPARE(readFile(backupPath()), before);
    // A read-only folder takes no dated backup either, and the log says so first.
    if (readOnly) {
        // Taking the line out leaves the same two lines to check for both rows.
        QVERIFY(m_log.takeFirst().startsWith(u"Unable to create the backup folder "_qs));
    }
    QCOMPARE(m_log.size(), 2);
    QVERIFY(m_log.at(1).startsWith(u"Unable to save backup file at location: "_qs));
}

namespace {
// How a good file gets to the main path behind the store's back. The ways differ in what gives the
// change away: another inode, new contents under the old inode, a file where none was, or a file
// in place of one the store wrote itself.
enum class Restore
{
    CopiedInPlace,  // a new file renamed over the unreadable one
    WrittenInPlace, // the unreadable file's own inode written over
    WhereNoneWas,   // the main file was missing at load
    AfterFirstSave, // the restore comes after the session already saved once
};

// Keeps the permission bits with the set-id and sticky bits and drops the file type, so a mode of
// 0100600 gives 0600. A file that cannot be examined gives -1, which equals no real mode.
int permissionsOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
} // namespace

void TestJobDataStore::restoreWhileRunningIsNeverUndone_data()
{
    QTest::addColumn<Restore>("restore");
    QTest::newRow("copied into place") << Restore::CopiedInPlace;
    QTest::newRow("written over in place") << Restore::WrittenInPlace;
    QTest::newRow("where no main file was") << Restore::WhereNoneWas;
    QTest::newRow("after the session saved") << Restore::AfterFirstSave;
}

void TestJobDataStore::restoreWhileRunningIsNeverUndone()
{
    QFETCH(Restore, restore);
    const QByteArray damaged = bytesFor(FileState::Damaged);
    // Where the main file is to be missing, the damaged bytes go to the backup, so the load below
    // fails in each case.
    writeFile(restore == Restore::WhereNoneWas ? backupPath() : mainPath(), damaged);
    m_env->clock().setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toUTC());
    const QString beside = mainPath() + u".unsaved-20260304-050607"_qs;
    // An earlier session's file of that name is never written over.
    writeFile(beside, "earlier");

    VLJobDataStore store;
    QVERIFY(store.load(m_folder).failed);
    if (restore == Restore::AfterFirstSave) {
        // The same tree as in the save under test. A store that only compared trees would find
        // nothing to do there and overlook the restored file.
        QVERIFY(store.save(*tree(u"Session"_qs), m_folder));
    }
    // The user restores a good file from a backup while the session runs.
    const QByteArray restored = bytesFor(FileState::TreeA);
    // Truncating and writing keeps the inode; the other branch renames a finished copy over the
    // path, which replaces it.
    if (restore == Restore::WrittenInPlace) {
        QFile file(mainPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(restored), restored.size());
    } else {
        writeFile(m_folder + u"/copy"_qs, restored);
        QVERIFY(::rename(QFile::encodeName(m_folder + u"/copy"_qs).constData(),
                         QFile::encodeName(mainPath()).constData()) == 0);
    }
    // In some rows there is no backup yet. That reads as empty, and the comparison after the save
    // then expects it to be still absent or empty.
    const QByteArray backupBefore = readFile(backupPath());
    m_log.clear();

    const VLJobDataStore::SaveOutcome saved = store.save(*tree(u"Session"_qs), m_folder);
    QVERIFY(saved);
    // The outcome names the file that took the tree. The plain name is occupied by the earlier
    // session's file, so the suffix -1 is the first free one.
    QCOMPARE(saved.path, beside + u"-1"_qs);
    QCOMPARE(readFile(mainPath()), restored);
    QCOMPARE(readFile(backupPath()), backupBefore);
    QCOMPARE(readFile(beside), QByteArray("earlier"));
    // A new store stands for the next start: it must load the restored tree, not the one kept
    // beside it.
    QCOMPARE(firstJobName(VLJobDataStore().load(m_folder).root.get()), u"A"_qs);
    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log.first().contains(beside + u"-1"_qs), qPrintable(m_log.first()));
    // The restored file is sound, so the message must not describe it as unreadable.
    QVERIFY(!m_log.first().contains(u"unreadable"_qs));

    // Every later save of the session goes to the same file beside it, silently.
    m_log.clear();
    QVERIFY(store.save(*tree(u"Later"_qs), m_folder));
    QVERIFY(m_log.isEmpty());
    QCOMPARE(readFile(mainPath()), restored);
    // Decoded from the file beside, to show that the later tree replaced the session's earlier one
    // there.
    auto later = VLTreeUnarchiver::unarchiveObjectWithData(readFile(beside + u"-1"_qs));
    QCOMPARE(later.root->asGroup()->childAtIndex(0)->displayName(), u"Later"_qs);
}

void TestJobDataStore::touchedButUnchangedFileIsMovedAside()
{
    const QByteArray damaged = bytesFor(FileState::Damaged);
    writeFile(mainPath(), damaged);
    VLJobDataStore store;
    QVERIFY(store.load(m_folder).failed);
    // A new time of change, the same bytes: still the file that failed.
    QVERIFY(QProcess::execute(u"touch"_qs, {u"-d"_qs, u"2030-01-01"_qs, mainPath()}) == 0);
    const VLJobDataStore::SaveOutcome saved = store.save(*tree(u"Fresh"_qs), m_folder);
    QVERIFY(saved);
    // The tree went to the main path and not to a file beside it, so a new time alone was not
    // taken for a restore.
    QCOMPARE(saved.path, mainPath());
    // Counted by pattern, because this test does not set the clock and so cannot name the suffix.
    QCOMPARE(QDir(m_folder).entryList({u"jobData.twk.unreadable-*"_qs}, QDir::Files).size(), 1);
}

void TestJobDataStore::filesArePrivateWhateverTheUmask()
{
    // Under this mask, ordinary creation would give files 0644 and folders 0755, so the private
    // modes below must come from the code under test. The mask belongs to the whole process, hence
    // the guard that puts it back.
    const mode_t previous = ::umask(022);
    const auto restoreUmask = qScopeGuard([previous] { ::umask(previous); });

    // A new folder, with parents that are missing too, is the user's alone.
    QVERIFY(QDir(m_env->dataHome()).removeRecursively());
    // Called for what it does as well as for its result: it has to create the folder and the
    // parents removed above.
    const std::optional<QString> folder = KRUtility::applicationSupportFolder();
    QCOMPARE(folder, std::optional<QString>(m_folder));
    QCOMPARE(permissionsOf(m_folder), 0700);
    QCOMPARE(permissionsOf(m_env->dataHome()), 0700);
    VLJobDataStore store;
    QVERIFY(store.save(*tree(u"Private"_qs), m_folder));
    QCOMPARE(permissionsOf(mainPath()), 0600);
    QCOMPARE(permissionsOf(backupPath()), 0600);

    // An existing folder that others could enter is closed to them; files that others could read become private at
    // the next save.
    QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0750) == 0);
    QVERIFY(::chmod(QFile::encodeName(mainPath()).constData(), 0644) == 0);
    // Asking for the folder is what closes it again, from 0750 to 0700.
    QVERIFY(KRUtility::applicationSupportFolder());
    // The tree is the same as before, so this also needs the store to notice the changed mode and
    // not skip the write.
    QVERIFY(store.save(*tree(u"Private"_qs), m_folder));
    QCOMPARE(permissionsOf(m_folder), 0700);
    QCOMPARE(permissionsOf(mainPath()), 0600);
}

// Pins down which files may be deleted. Removed are those named after the main file or the backup
// with six letters of mixed case added, provided that they hold an archive. "backup", "Before" and
// "OLDONE" have six letters too but are kept, as are names with five letters, with a digit or with
// a further suffix.
void TestJobDataStore::leftoversOfInterruptedSavesAreRemoved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("archive"); // holds an archive, as a save's temporary file does
    QTest::addColumn<bool>("removed");
    QTest::newRow("main file's") << u"jobData.twk.WrhoDJ"_qs << true << true;
    QTest::newRow("backup's") << u"~jobData.twk.nPNKyi"_qs << true << true;
    QTest::newRow("not an archive") << u"jobData.twk.QNlbQI"_qs << false << false;
    QTest::newRow("a user's copy, lower case") << u"jobData.twk.backup"_qs << true << false;
    QTest::newRow("a user's copy, capitalised") << u"jobData.twk.Before"_qs << true << false;
    QTest::newRow("a user's copy, upper case") << u"jobData.twk.OLDONE"_qs << true << false;
    QTest::newRow("unreadable, moved aside") << u"jobData.twk.unreadable-20260304-050607"_qs << true << false;
    QTest::newRow("kept beside a restore") << u"jobData.twk.unsaved-20260304-050607"_qs << true << false;
    QTest::newRow("five letters") << u"jobData.twk.WrhoD"_qs << true << false;
    QTest::newRow("a digit") << u"jobData.twk.Wrho1J"_qs << true << false;
    QTest::newRow("another file's") << u"jobData.csv.WrhoDJ"_qs << true << false;
    QTest::newRow("with a further suffix") << u"jobData.twk.WrhoDJ.old"_qs << true << false;
}

void TestJobDataStore::leftoversOfInterruptedSavesAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(bool, archive);
    QFETCH(bool, removed);
    const QByteArray bytes = archive ? bytesFor(FileState::TreeA) : QByteArray("a note of the user's");
    // A different tree from the one in the leftover, so the last comparison would show the main
    // file being replaced by it.
    writeFile(mainPath(), bytesFor(FileState::TreeB));
    writeFile(m_folder + u'/' + name, bytes);
    const QStringList gone = VLJobDataStore::removeSaveLeftovers(m_folder);
    // The names come back without the folder.
    QCOMPARE(gone, removed ? QStringList{name} : QStringList());
    QCOMPARE(QFile::exists(m_folder + u'/' + name), !removed);
    QCOMPARE(readFile(mainPath()), bytesFor(FileState::TreeB));
    QCOMPARE(m_log.size(), removed ? 1 : 0);
}

// Holds the first write while four more saves are asked for, and expects the first and the last to
// be written and the three between to be answered as superseded.
void TestJobDataStore::savesThatComeFasterThanTheWriteKeepTheNewest()
{
    VLJobDataStore store;
    QSemaphore firstHeld;
    QSemaphore release;
    std::mutex mutex;
    QStringList written;
    // Runs on the thread that writes, just before the write, and records which tree is about to go
    // out.
    store.setBeforeWrite([&](const QByteArray& bytes) {
        std::lock_guard lock(mutex);
        written.append(firstJobNameIn(bytes));
        // Only the first write stops here, after signalling that it has begun. It keeps the mutex
        // while it waits, so the test thread must not ask for that mutex before it releases the
        // write.
        if (written.size() == 1) {
            firstHeld.release();
            release.acquire();
        }
    });
    // Each save is answered once, on this thread, by its event loop.
    QObject context;
    QStringList answers;
    const auto answer = [&](const QString& name) {
        // The name is copied because the returned function outlives the call that made it; the
        // list and the context are held by reference and must outlive the answers.
        return [&answers, &context, name](const VLJobDataStore::SaveOutcome& outcome) {
            QCOMPARE(QThread::currentThread(), context.thread());
            answers.append(name + (outcome.superseded ? u" superseded"_qs
                                   : outcome.saved    ? u" saved"_qs
                                                      : u" failed"_qs));
        };
    };
    store.saveInBackground(*tree(u"1"_qs), m_folder, &context, answer(u"1"_qs));
    // Goes on only once the first write is held, as otherwise the saves below might replace the
    // first one too. The limit of ten seconds turns a write that never starts into a failure
    // instead of a hang.
    QVERIFY(firstHeld.tryAcquire(1, 10000));
    // While the first is being written, four more come; each replaces the one waiting before it.
    for (const QString& name : {u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs}) {
        store.saveInBackground(*tree(name), m_folder, &context, answer(name));
    }
    release.release();
    store.waitForSaves();
    // Read without the mutex, which is fine once the wait above has seen the last write end.
    QCOMPARE(written, (QStringList{u"1"_qs, u"5"_qs}));
    QCOMPARE(firstJobNameIn(readFile(mainPath())), u"5"_qs);
    QCOMPARE(firstJobNameIn(readFile(backupPath())), u"5"_qs);
    QVERIFY(m_log.isEmpty());
    // Waiting finishes the writes but delivers no answers; they stay queued for the context.
    QVERIFY(answers.isEmpty());
    // Delivers the queued calls without running an event loop.
    QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    // Saves 2, 3 and 4 are answered first, each at the moment the next one took its place, while 1
    // was still held. Then 1 and 5 follow in the order they were written.
    QCOMPARE(answers,
             (QStringList{u"2 superseded"_qs, u"3 superseded"_qs, u"4 superseded"_qs, u"1 saved"_qs, u"5 saved"_qs}));
}

void TestJobDataStore::theQuitWaitsForTheWriteInProgress_data()
{
    QTest::addColumn<bool>("storeGoes"); // the store goes with the process, rather than the quit saving again
    QTest::newRow("the quit's own save") << false;
    QTest::newRow("the store destroyed") << true;
}

void TestJobDataStore::theQuitWaitsForTheWriteInProgress()
{
    QFETCH(bool, storeGoes);
    // Raised on the writing thread and read on this one, hence atomic.
    std::atomic<int> writesDone = 0;
    QSemaphore started;
    auto store = std::make_unique<VLJobDataStore>();
    store->setBeforeWrite([&](const QByteArray&) {
        // Signalled before the pause, so the test goes on while the write is still under way.
        started.release();
        // A slow disk.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ++writesDone;
    });
    store->saveInBackground(*tree(u"Background"_qs, 200), m_folder);
    QVERIFY(started.tryAcquire(1, 10000));
    if (storeGoes) {
        // The destructor has to wait for the write: the counter, raised only after the 300 ms,
        // must already be 1 on return, and both files complete.
        store.reset();
        QCOMPARE(writesDone.load(), 1);
        QCOMPARE(firstJobNameIn(readFile(mainPath())), u"Background"_qs);
        QCOMPARE(firstJobNameIn(readFile(backupPath())), u"Background"_qs);
    } else {
        const VLJobDataStore::SaveOutcome saved = store->save(*tree(u"At quit"_qs), m_folder);
        QVERIFY(saved);
        // The background write is finished first and the quit's own comes second, so the files end
        // up with the newer tree.
        QCOMPARE(writesDone.load(), 2);
        QCOMPARE(firstJobNameIn(readFile(mainPath())), u"At quit"_qs);
        QCOMPARE(firstJobNameIn(readFile(backupPath())), u"At quit"_qs);
    }
    // Nothing of a save is left half done.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({u"jobData.outline"_qs, u"jobData.twk"_qs, u"~jobData.twk"_qs}));
}

namespace {
// What happens between the first save and the request to save again. Only Nothing may let the
// store skip the write; the others change the tree, the files or the folder.
enum class Since
{
    Nothing,
    TreeChanged,
    MainRemoved,
    BackupReplaced,
    MainOpenedToOthers,
    MainTouched,
    OtherFolder,
};
}
Q_DECLARE_METATYPE(Since)

void TestJobDataStore::aTreeTheFilesHoldIsNotWrittenAgain_data()
{
    QTest::addColumn<Since>("since");
    QTest::addColumn<bool>("writes");
    QTest::newRow("nothing changed") << Since::Nothing << false;
    QTest::newRow("a task changed") << Since::TreeChanged << true;
    QTest::newRow("the main file removed") << Since::MainRemoved << true;
    QTest::newRow("the backup replaced") << Since::BackupReplaced << true;
    QTest::newRow("the main file opened to others") << Since::MainOpenedToOthers << true;
    QTest::newRow("the main file touched") << Since::MainTouched << true;
    QTest::newRow("another folder") << Since::OtherFolder << true;
}

void TestJobDataStore::aTreeTheFilesHoldIsNotWrittenAgain()
{
    QFETCH(Since, since);
    QFETCH(bool, writes);
    VLJobDataStore store;
    std::atomic<int> writesDone = 0;
    // Runs once for a save and not once for each file: the first save creates two files and counts
    // as 1.
    store.setBeforeWrite([&](const QByteArray&) { ++writesDone; });
    auto root = tree(u"Kept"_qs, 20);
    QVERIFY(store.save(*root, m_folder));
    // Bytes alone would not show a needless write of the same tree; inode and change time do.
    const FileIdentity main = identityOf(mainPath());
    const FileIdentity backup = identityOf(backupPath());
    QString folder = m_folder;
    switch (since) {
    case Since::Nothing:
        break;
    case Since::TreeChanged:
        // The task at index 3 goes from 180 to 181, a small change deep in the tree that must
        // still be noticed.
        root->firstJobInJobItem()->taskAtIndex(3)->addSecondsToTime(1);
        break;
    case Since::MainRemoved:
        QVERIFY(QFile::remove(mainPath()));
        break;
    case Since::BackupReplaced:
        // The same bytes under another inode: the store has to treat a replaced file as changed
        // even when its contents match.
        writeFile(m_folder + u"/copy"_qs, readFile(backupPath()));
        QVERIFY(::rename(QFile::encodeName(m_folder + u"/copy"_qs).constData(),
                         QFile::encodeName(backupPath()).constData()) == 0);
        break;
    case Since::MainOpenedToOthers:
        QVERIFY(::chmod(QFile::encodeName(mainPath()).constData(), 0644) == 0);
        break;
    case Since::MainTouched:
        QVERIFY(QProcess::execute(u"touch"_qs, {mainPath()}) == 0);
        break;
    case Since::OtherFolder:
        // What the store knows of its files holds for the first folder only; this new one has none
        // yet.
        folder = m_env->dataHome() + u"/elsewhere"_qs;
        QVERIFY(QDir().mkpath(folder));
        break;
    }
    // The periodic save and a saving command, as the window asks for them.
    store.saveInBackground(*root, folder);
    const VLJobDataStore::SaveOutcome saved = store.save(*root, folder);
    QVERIFY(saved);
    QCOMPARE(saved.path, folder + u"/jobData.twk"_qs);
    // The two requests above share one write, whichever of them performs it: 1 for the first save
    // plus 1 if something changed, else still 1.
    QCOMPARE(writesDone.load(), writes ? 2 : 1);
    if (!writes) {
        QCOMPARE(identityOf(mainPath()), main);
        QCOMPARE(identityOf(backupPath()), backup);
    }
    const QByteArray expected = VLTreeArchiver::archivedDataWithRootObject(*root);
    QCOMPARE(readFile(folder + u"/jobData.twk"_qs), expected);
    QCOMPARE(readFile(folder + u"/~jobData.twk"_qs), expected);
    // For the row that opened the file to others, this shows that the new write made it private
    // again.
    QCOMPARE(permissionsOf(mainPath()), 0600);
    QVERIFY(m_log.isEmpty());
}

void TestJobDataStore::failedBackgroundSaveIsLoggedAndTriedAgain_data()
{
    QTest::addColumn<bool>("mainBlocked"); // else the backup
    QTest::addColumn<QString>("line");
    QTest::newRow("the main file") << true << u"Unable to save job data at location: "_qs;
    QTest::newRow("the backup") << false << u"Unable to save backup file at location: "_qs;
}

void TestJobDataStore::failedBackgroundSaveIsLoggedAndTriedAgain()
{
    QFETCH(bool, mainBlocked);
    QFETCH(QString, line);
    // A folder where the file belongs makes its write fail.
    const QString blocked = mainBlocked ? mainPath() : backupPath();
    QVERIFY(QDir().mkpath(blocked));
    VLJobDataStore store;
    auto root = tree(u"Retried"_qs);
    // The answer says whether the main file holds the tree: not when only the backup failed.
    QObject context;
    // Empty until an answer arrives, so an answer that never came is not mistaken for a failed
    // save.
    std::optional<bool> saved;
    store.saveInBackground(*root, m_folder, &context,
                           [&](const VLJobDataStore::SaveOutcome& outcome) { saved = outcome.saved; });
    store.waitForSaves();
    // The answer is only queued when the wait returns, and this hands it over.
    QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    QCOMPARE(saved, std::optional<bool>(!mainBlocked));
    // Searched for among all the lines, since the write to the other file may log a line of its
    // own.
    QVERIFY2(std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString& logged) { return logged.startsWith(line); }),
             qPrintable(m_log.join(u'\n')));
    // Once the way is clear, the next save writes the very same tree again.
    QVERIFY(QDir(blocked).removeRecursively());
    m_log.clear();
    // The tree has not changed since the failed attempt, so this writes only if the store did not
    // count that attempt as done. In the backup's case the main file already holds the tree, and
    // the missing backup alone must be reason enough.
    store.saveInBackground(*root, m_folder);
    store.waitForSaves();
    QVERIFY(m_log.isEmpty());
    const QByteArray expected = VLTreeArchiver::archivedDataWithRootObject(*root);
    QCOMPARE(readFile(mainPath()), expected);
    QCOMPARE(readFile(backupPath()), expected);
}

QTEST_GUILESS_MAIN(TestJobDataStore)
#include "tst_jobdatastore.moc"
