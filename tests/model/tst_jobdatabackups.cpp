/*
 * Checks the dated copies of the job data at three levels: the rule that picks which copies
 * expire, the store that makes one at the first changing save of a day, and the class that adds,
 * lists and restores them. The file tests share one layout, jobData.twk with a folder named
 * backups beside it, and compare whole files byte for byte. The store takes the time from the
 * environment's clock, which the tests move, while VLJobDataBackups is handed its dates. Each
 * store loads the folder before it saves.
 */
#include "VLBackupRetention.h"
#include "VLJob.h"
#include "VLJobDataBackups.h"
#include "VLJobDataStore.h"
#include "VLJobGroup.h"
#include "VLLog.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTreeArchiver.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

namespace {
// A tree of one job per name, each with one task of `seconds`.
std::unique_ptr<VLJobGroup> tree(const QStringList& jobs, double seconds = 60.0)
{
    auto root = std::make_unique<VLJobGroup>(-1);
    for (const QString& name : jobs) {
        auto job = std::make_unique<VLJob>();
        job->setDisplayName(name);
        // Dated once for all: the same jobs always encode to the same bytes.
        const QDateTime fixed(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
        job->setInvoiceDate(fixed);
        auto task = std::make_unique<VLTask>(seconds, u"Work"_qs);
        task->setDate(fixed);
        job->insertTask(std::move(task), 0);
        // Inserting at the present count appends, so the jobs keep the order of the names.
        root->insertChild(std::move(job), root->numberOfChildren());
    }
    return root;
}

// The bytes a save of these jobs should leave in a file, so that a test can state a file's whole
// content without reading it through the store.
QByteArray bytesOf(const QStringList& jobs, double seconds = 60.0)
{
    return VLTreeArchiver::archivedDataWithRootObject(*tree(jobs, seconds));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write fails here and not later as a puzzling mismatch.
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, which shows up as a mismatch when compared with the
// bytes of a tree.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives local time, unlike the UTC date that tree() stamps on its jobs. A text that does not fit
// the format gives an invalid date.
QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm"_qs);
}

// The mask drops the file type and keeps the permission bits. A failed stat gives 0, which matches
// neither of the modes the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}
} // namespace

// The dated backups of the job data: which stay as the days pass, when the store makes one, what a listing tells,
// and a restore.
class TestJobDataBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void retention_data();
    void retention();
    void firstChangingSaveOfADayKeepsTheFileThatIsThere();
    void aYearOfDailyUseStaysWithinTheLimitAndAClockSetBackDeletesNothing();
    void backupsArePrivateWhateverTheUmask();
    void backupThatCannotBeWrittenDoesNotStopTheSave();
    void listingTellsWhatEachBackupHolds();
    void restoreKeepsThePresentFileFirst();
    void unreadableBackupIsNeverRestored();

private:
    QString mainPath() const { return m_folder + u"/jobData.twk"_qs; }
    QString backupFolder() const { return m_folder + u"/backups"_qs; }
    // The stamp in a name runs from the year down to the second, so sorting by name puts the
    // oldest first. A folder that does not exist gives an empty list.
    QStringList backupNames() const { return QDir(backupFolder()).entryList(QDir::Files, QDir::Name); }

    std::unique_ptr<VLTestEnvironment> m_env;
    QString m_folder;
    QStringList m_log;
};

void TestJobDataBackups::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_folder = m_env->applicationFolder();
    QVERIFY(QDir().mkpath(m_folder));
    m_log.clear();
    VLLog::setSink([this](const QString& line) { m_log.append(line); });
}

// Qt Test calls this after a failed test too, so the sink, which writes into this object, is taken
// out either way.
void TestJobDataBackups::cleanup()
{
    VLLog::setSink({});
    m_env.reset();
}

void TestJobDataBackups::retention_data()
{
    // Now is Thursday 15 January 2026; the week before began on Monday 5 January.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QStringList>("removed"); // oldest first

    const QDateTime now = at(u"2026-01-15 10:00"_qs);
    QStringList twentyDays;
    // 27 December to 15 January. The 14 days reach back to 2 January; of the older ones, Sunday 28
    // December stays as the newest of its week and 31 December as the newest of its month, which
    // leaves four to remove.
    for (QDate day(2025, 12, 27); day <= QDate(2026, 1, 15); day = day.addDays(1)) {
        twentyDays.append(day.toString(u"yyyy-MM-dd"_qs) + u" 09:00"_qs);
    }
    QTest::newRow("one a day for 20 days: 14 days, then the newest of a week and of a month")
        << now << twentyDays
        << QStringList{u"2025-12-27 09:00"_qs, u"2025-12-29 09:00"_qs, u"2025-12-30 09:00"_qs, u"2026-01-01 09:00"_qs};
    QTest::newRow("a past day keeps its newest, the present day all of its own")
        << now
        << QStringList{u"2026-01-14 08:00"_qs, u"2026-01-14 12:00"_qs, u"2026-01-14 18:00"_qs, u"2026-01-15 08:00"_qs,
                       u"2026-01-15 09:30"_qs}
        << QStringList{u"2026-01-14 08:00"_qs, u"2026-01-14 12:00"_qs};

    QStringList monthly;
    // The days counted are those that have a backup, not days of the calendar: the latest 14 of
    // these 20 run from December 2024 to January 2026, so June to November 2024 go.
    for (QDate day(2024, 6, 1); day <= QDate(2026, 1, 1); day = day.addMonths(1)) {
        monthly.append(day.toString(u"yyyy-MM-dd"_qs) + u" 09:00"_qs);
    }
    QTest::newRow("once a month for 20 months: the 14 latest days that had one")
        << now << monthly << QStringList{u"2024-06-01 09:00"_qs, u"2024-07-01 09:00"_qs, u"2024-08-01 09:00"_qs,
                                         u"2024-09-01 09:00"_qs, u"2024-10-01 09:00"_qs, u"2024-11-01 09:00"_qs};

    // Fourteen restores today take every day's place: only weeks and months keep older ones. Monday 12 January is in
    // the present week, whose newest is today's; Sunday 11 January is the newest of the week before.
    QStringList restores;
    for (int minute = 0; minute < 14; ++minute) {
        // Padded to two digits, as the format in at() asks for: minute 7 becomes 08:07.
        restores.append(u"2026-01-15 08:%1"_qs.arg(minute, 2, 10, QLatin1Char('0')));
    }
    QTest::newRow("weeks begin on Monday")
        << now << QStringList{u"2026-01-10 12:00"_qs, u"2026-01-11 20:00"_qs, u"2026-01-12 08:00"_qs} + restores
        << QStringList{u"2026-01-10 12:00"_qs, u"2026-01-12 08:00"_qs};
    // Twelve months with January 2026 as the first end at February 2025, so the copy of 10
    // February stays and that of 20 January 2025 falls just outside.
    QTest::newRow("months reach back twelve, the present one included")
        << now << QStringList{u"2025-01-20 09:00"_qs, u"2025-02-10 09:00"_qs} + restores
        << QStringList{u"2025-01-20 09:00"_qs};

    // The clock went back ten days: what it calls the future is kept and takes no place of the past ones.
    QStringList setBack;
    for (QDate day(2026, 1, 1); day <= QDate(2026, 1, 25); day = day.addDays(1)) {
        setBack.append(day.toString(u"yyyy-MM-dd"_qs) + u" 09:00"_qs);
    }
    // Up to now there are 15 days, 1 to 15 January, so just the first loses its place. If the ten
    // later ones counted, the 14 days would begin on 12 January and most of the earlier copies
    // would go.
    QTest::newRow("a clock set back deletes none of the later backups")
        << now << setBack << QStringList{u"2026-01-01 09:00"_qs};
    QTest::newRow("nothing yet") << now << QStringList() << QStringList();
}

void TestJobDataBackups::retention()
{
    QFETCH(QDateTime, now);
    QFETCH(QStringList, dates);
    QFETCH(QStringList, removed);
    // Given in an order of their own: the rule must not depend on it.
    QList<QDateTime> given;
    // The rows list their dates oldest first, so this hands them over newest first.
    for (qsizetype i = dates.size() - 1; i >= 0; --i) {
        given.append(at(dates[i]));
    }
    QStringList actual;
    // The rule answers with positions in the list it was given, not with dates. They must come
    // oldest first, since the comparison below minds the order.
    for (const int position : VLBackupRetention::expired(given, now)) {
        actual.append(given[position].toString(u"yyyy-MM-dd HH:mm"_qs));
    }
    QCOMPARE(actual, removed);
    // Copies dated after now are kept on top of the limit, so a row whose last date lies ahead is
    // let off. The order of the two conditions matters for the empty row: 0 is within the limit,
    // so last() is not called on an empty list.
    QVERIFY(given.size() - actual.size() <=
                VLBackupRetention::kDays + VLBackupRetention::kWeeks + VLBackupRetention::kMonths ||
            now < at(dates.last()));
}

void TestJobDataBackups::firstChangingSaveOfADayKeepsTheFileThatIsThere()
{
    const QByteArray yesterday = bytesOf({u"A"_qs});
    writeFile(mainPath(), yesterday);
    m_env->clock().setNow(at(u"2026-03-02 08:59"_qs));
    VLJobDataStore store;
    QVERIFY(store.load(m_folder).root);

    // Saving what the file already holds changes nothing: no backup, and the day is still to come.
    QVERIFY(store.save(*tree({u"A"_qs}), m_folder));
    QVERIFY(backupNames().isEmpty());
    // 08:59 and 60 seconds make 09:00:00, the time that the backup's name must carry.
    m_env->clock().advance(60);
    QVERIFY(store.save(*tree({u"A"_qs, u"B"_qs}), m_folder));
    QCOMPARE(backupNames(), QStringList{u"jobData-2026-03-02-090000.twk"_qs});
    // The copy holds what the main file held before this save, job A alone, and not the tree being
    // saved.
    QCOMPARE(readFile(backupFolder() + u"/jobData-2026-03-02-090000.twk"_qs), yesterday);
    // Later changes of the day make none.
    m_env->clock().advance(3600);
    QVERIFY(store.save(*tree({u"A"_qs, u"B"_qs, u"C"_qs}), m_folder));
    QCOMPARE(backupNames().size(), 1);

    // The next day, a new store (a new start) finds its own day still without one.
    m_env->clock().setNow(at(u"2026-03-03 10:15"_qs));
    // A fresh store remembers nothing of the one above, so what it knows of earlier backups has to
    // come from the folder.
    VLJobDataStore next;
    QVERIFY(next.load(m_folder).root);
    QVERIFY(next.save(*tree({u"D"_qs}), m_folder));
    QCOMPARE(backupNames(), (QStringList{u"jobData-2026-03-02-090000.twk"_qs, u"jobData-2026-03-03-101500.twk"_qs}));
    // The first save of the new day keeps the last state of the day before, with A, B and C,
    // although that day's own backup held just A.
    QCOMPARE(readFile(backupFolder() + u"/jobData-2026-03-03-101500.twk"_qs), bytesOf({u"A"_qs, u"B"_qs, u"C"_qs}));
}

void TestJobDataBackups::aYearOfDailyUseStaysWithinTheLimitAndAClockSetBackDeletesNothing()
{
    writeFile(mainPath(), bytesOf({u"Start"_qs}));
    VLJobDataStore store;
    QVERIFY(store.load(m_folder).root);
    const QDateTime first = at(u"2025-01-01 09:00"_qs);
    const int limit = VLBackupRetention::kDays + VLBackupRetention::kWeeks + VLBackupRetention::kMonths;
    for (int day = 0; day < 400; ++day) {
        m_env->clock().setNow(first.addDays(day));
        // The task's length grows by a second each day, so every save changes the file. With equal
        // bytes no backup would be made and the test would show nothing.
        QVERIFY(store.save(*tree({u"Day"_qs}, day + 1.0), m_folder));
        QVERIFY2(backupNames().size() <= limit, qPrintable(u"day %1"_qs.arg(day)));
    }
    // The last 14 days each have their backup; nothing is older than a year.
    const QStringList kept = backupNames();
    for (int back = 0; back < VLBackupRetention::kDays; ++back) {
        // Day 399 is 4 February 2026, so the names looked for run from there back to 22 January.
        const QString name = u"jobData-%1-090000.twk"_qs.arg(first.addDays(399 - back).toString(u"yyyy-MM-dd"_qs));
        QVERIFY2(kept.contains(name), qPrintable(name));
    }
    // With February 2026 as the first of twelve months, the last is March 2025. Comparing text is
    // enough, as the stamps have a fixed width and the bare prefix sorts before any full name that
    // starts with it.
    QVERIFY(kept.first() >= u"jobData-2025-03"_qs);

    // The clock goes back a month, and the user works on three days of it: every earlier backup stays.
    for (int day = 0; day < 3; ++day) {
        // Day 370 is 6 January 2026, and the extra hour makes it 10:00, so a copy made now cannot
        // share a name with one made at 09:00.
        m_env->clock().setNow(first.addDays(370 + day).addSecs(3600));
        QVERIFY(store.save(*tree({u"Back"_qs}, day + 1.0), m_folder));
    }
    const QStringList after = backupNames();
    // Looks for each earlier name instead of comparing the lists, since the three days may add
    // copies of their own.
    for (const QString& name : kept) {
        QVERIFY2(after.contains(name), qPrintable(name));
    }
}

void TestJobDataBackups::backupsArePrivateWhateverTheUmask()
{
    // Under this umask a folder made with default modes would get 0755 and a file 0644, so the
    // modes expected below can only come from the code asking for them.
    const mode_t previous = ::umask(022);
    // The umask belongs to the whole process, and a failed check returns early; the guard puts it
    // back on every way out.
    const auto restoreUmask = qScopeGuard([previous] { ::umask(previous); });
    VLJobDataBackups backups(m_folder);
    QString error;
    // Nothing has made the backup folder yet, so this call creates it as well as the file.
    const QString path = backups.addBackup(bytesOf({u"A"_qs}), at(u"2026-01-15 09:00"_qs), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QCOMPARE(modeOf(backupFolder()), mode_t(0700));
    QCOMPARE(modeOf(path), mode_t(0600));

    // A folder that others were let into is taken back before the next copy goes in.
    QVERIFY(::chmod(QFile::encodeName(backupFolder()).constData(), 0755) == 0);
    const QString second = backups.addBackup(bytesOf({u"B"_qs}), at(u"2026-01-16 09:00"_qs), &error);
    QVERIFY(!second.isEmpty());
    QCOMPARE(modeOf(backupFolder()), mode_t(0700));
    QCOMPARE(modeOf(second), mode_t(0600));
}

void TestJobDataBackups::backupThatCannotBeWrittenDoesNotStopTheSave()
{
    writeFile(mainPath(), bytesOf({u"A"_qs}));
    // A plain file in the folder's place makes creating the folder fail whoever runs the test,
    // root included.
    writeFile(backupFolder(), "a file where the folder would go");
    VLJobDataStore store;
    QVERIFY(store.load(m_folder).root);
    // The save must still report success and write the new tree; the failed backup shows in the
    // log alone.
    QVERIFY(store.save(*tree({u"B"_qs}), m_folder));
    QCOMPARE(readFile(mainPath()), bytesOf({u"B"_qs}));
    QVERIFY(std::any_of(m_log.begin(), m_log.end(),
                        [](const QString& line) { return line.startsWith(u"Unable to create the backup folder"_qs); }));
}

void TestJobDataBackups::listingTellsWhatEachBackupHolds()
{
    QVERIFY(QDir().mkpath(backupFolder()));
    const QByteArray sound = bytesOf({u"A"_qs, u"B"_qs}, 90.0);
    writeFile(backupFolder() + u"/jobData-2026-01-10-090000.twk"_qs, sound);
    QByteArray damaged = bytesOf({u"C"_qs});
    // Half a file keeps a good beginning but cannot be decoded to the end.
    damaged.truncate(damaged.size() / 2);
    writeFile(backupFolder() + u"/jobData-2026-01-12-090000.twk"_qs, damaged);
    // This archive is whole, but its root is a job and not a group, so it must be listed as
    // unreadable with an error that says so.
    VLJob single;
    writeFile(backupFolder() + u"/jobData-2026-01-13-090000.twk"_qs,
              VLTreeArchiver::archivedDataWithRootObject(single));
    // Not of ours: left out, and never removed.
    writeFile(backupFolder() + u"/jobData-2026-02-30-090000.twk"_qs, sound);
    writeFile(backupFolder() + u"/notes.txt"_qs, "mine");

    VLJobDataBackups backups(m_folder);
    const QList<VLJobDataBackups::Backup> listed = backups.backups();
    // The three are listed newest first: the single job of the 13th, the damaged file of the 12th,
    // the sound one of the 10th. An unreadable copy still has its date, size and an error.
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0].date, at(u"2026-01-13 09:00"_qs));
    QVERIFY(!listed[0].readable);
    QVERIFY(listed[0].error.contains(u"single job"_qs));
    QVERIFY(!listed[1].readable);
    QVERIFY(!listed[1].error.isEmpty());
    QCOMPARE(listed[1].size, damaged.size());
    QVERIFY(listed[2].readable);
    QCOMPARE(listed[2].size, sound.size());
    QCOMPARE(listed[2].jobCount, 2);
    // Two jobs with one task of 90 seconds each.
    QCOMPARE(listed[2].totalTime, 180.0);
    // Both newer copies are unreadable, so the search has to pass over them to the oldest.
    QCOMPARE(backups.newestReadable()->path, listed[2].path);

    QString error;
    QVERIFY(!backups.addBackup(sound, at(u"2026-01-15 09:00"_qs), &error).isEmpty());
    QVERIFY(QFile::exists(backupFolder() + u"/notes.txt"_qs));
    QVERIFY(QFile::exists(backupFolder() + u"/jobData-2026-02-30-090000.twk"_qs));
}

void TestJobDataBackups::restoreKeepsThePresentFileFirst()
{
    const QByteArray present = bytesOf({u"Now"_qs});
    writeFile(mainPath(), present);
    VLJobDataBackups backups(m_folder);
    QString error;
    const QString then = backups.addBackup(bytesOf({u"Then"_qs}), at(u"2026-01-10 09:00"_qs), &error);
    QVERIFY(!then.isEmpty());

    // The time passed in dates the copy made of the present main file, not the backup being
    // restored.
    VLJobDataBackups::RestoreOutcome outcome = backups.restore(then, at(u"2026-01-15 11:00"_qs));
    QVERIFY2(outcome.root, qPrintable(outcome.error));
    QCOMPARE(outcome.root->childAtIndex(0)->displayName(), u"Then"_qs);
    QCOMPARE(outcome.keptPath, backupFolder() + u"/jobData-2026-01-15-110000.twk"_qs);
    QCOMPARE(readFile(outcome.keptPath), present);
    // The copy of the present file and the one restored from, which a restore leaves in place.
    QCOMPARE(backups.backups().size(), 2);

    // Twice in one second: the second copy takes a name of its own.
    VLJobDataBackups::RestoreOutcome again = backups.restore(then, at(u"2026-01-15 11:00"_qs));
    QCOMPARE(again.keptPath, backupFolder() + u"/jobData-2026-01-15-110000-1.twk"_qs);
    // Both copies carry the same second, so the counter decides: the later one, with -1, is listed
    // first.
    QCOMPARE(backups.backups().first().path, again.keptPath);
}

void TestJobDataBackups::unreadableBackupIsNeverRestored()
{
    writeFile(mainPath(), bytesOf({u"Now"_qs}));
    QVERIFY(QDir().mkpath(backupFolder()));
    const QString damaged = backupFolder() + u"/jobData-2026-01-10-090000.twk"_qs;
    writeFile(damaged, "not a job data file");
    VLJobDataBackups backups(m_folder);
    VLJobDataBackups::RestoreOutcome outcome = backups.restore(damaged, at(u"2026-01-15 11:00"_qs));
    // A backup that does not decode must be turned down before anything is written: there is no
    // tree and no kept copy, the folder holds the damaged file alone, and the main file has its
    // old bytes.
    QVERIFY(!outcome.root);
    QVERIFY(!outcome.error.isEmpty());
    QVERIFY(outcome.keptPath.isEmpty());
    QCOMPARE(backupNames(), QStringList{u"jobData-2026-01-10-090000.twk"_qs});
    QCOMPARE(readFile(mainPath()), bytesOf({u"Now"_qs}));
}

QTEST_GUILESS_MAIN(TestJobDataBackups)
#include "tst_jobdatabackups.moc"
