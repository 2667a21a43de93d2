/*
 * Drives the restore of job data from dated backups through the real controller, menu item, window
 * and alerts, inside a temporary application folder with a clock the tests set. Each test first
 * writes the data file and its backups, then constructs a VLAppRun, which reads them as it starts,
 * so files must be in place before that object exists. Alert answers are queued before the step
 * that asks, and the alerts shown are checked afterwards. Results are read back from the live job
 * tree, the window's widgets and the files on disk. The two byte builders supply the "then" and
 * "now" trees that the expected names, times and file contents come from.
 */
#include "KRAppController.h"
#include "VLAlert.h"
#include "VLAppRun.h"
#include "VLJob.h"
#include "VLJobDataBackups.h"
#include "VLJobs.h"
#include "VLMainMenu.h"
#include "VLRestoreBackupView.h"
#include "VLRestoreBackupWindowController.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTimingEngine.h"
#include "VLTreeArchiver.h"
#include "VLWindowOpeners.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {
// One constant date for every job and task, so that two calls of thenBytes() or nowBytes() can be
// compared byte for byte. The current time here would make those comparisons depend on when each
// call ran.
const QDateTime kFixed(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

// Appends a job with one task per entry of `times`, in seconds and in that order. The parent owns
// the job, and the returned pointer is good only as long as the parent's tree lives.
VLJob* addJob(VLJobGroup& parent, const QString& name, QList<double> times)
{
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(name);
    job->setInvoiceDate(kFixed);
    for (const double seconds : times) {
        auto task = std::make_unique<VLTask>(seconds, u"Work"_qs);
        task->setDate(kFixed);
        job->insertTask(std::move(task), job->taskCount());
    }
    // Taken before the move, which leaves `job` null.
    VLJob* raw = job.get();
    parent.insertChild(std::move(job), parent.numberOfChildren());
    return raw;
}

// Yesterday's jobs: Clients (expanded) > [Acme, Globex], Retired.
QByteArray thenBytes()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(u"All Jobs"_qs);
    auto clients = std::make_unique<VLJobGroup>();
    clients->setDisplayName(u"Clients"_qs);
    clients->setIsExpanded(true);
    addJob(*clients, u"Acme"_qs, {3600});
    addJob(*clients, u"Globex"_qs, {60});
    root->insertChild(std::move(clients), 0);
    addJob(*root, u"Retired"_qs, {30});
    return VLTreeArchiver::archivedDataWithRootObject(*root);
}

// Today's: Clients (collapsed) > [Acme with more time, Globex], Initech.
QByteArray nowBytes()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(u"All Jobs"_qs);
    auto clients = std::make_unique<VLJobGroup>();
    clients->setDisplayName(u"Clients"_qs);
    addJob(*clients, u"Acme"_qs, {3600, 1800});
    addJob(*clients, u"Globex"_qs, {60});
    root->insertChild(std::move(clients), 0);
    addJob(*root, u"Initech"_qs, {120});
    return VLTreeArchiver::archivedDataWithRootObject(*root);
}

// A failed check in here records the failure but returns only from this helper, so the calling
// test runs on. The file is closed, and so flushed, when `file` goes out of scope, before the
// caller starts the program.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that does not open gives empty bytes, so a comparison with an archive fails instead of
// stopping the helper.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text is taken as local time, unlike kFixed, which is UTC.
QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm"_qs);
}

QStringList topLevelNames(const VLJobs& jobs)
{
    QStringList names;
    for (const auto& child : jobs.root()->childItems()) {
        names.append(child->displayName());
    }
    return names;
}
} // namespace

// File > Restore from Backup: the window lists the dated backups, shows the difference of one from now and restores
// it after asking; and the start's alert about unreadable job data offers the newest backup that reads.
class TestRestoreBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KRAppController::initialize(); }
    // Runs before every test and every data row, so each row gets its own folder and clock.
    void init();
    void cleanup() { m_env.reset(); }

    void restoreFromTheWindow_data();
    void restoreFromTheWindow();
    void restoreStopsTheTimerAndKeepsItsTime();
    void unreadableBackupIsShownAndNeverRestored();
    void startAlertOffersTheNewestReadableBackup_data();
    void startAlertOffersTheNewestReadableBackup();

private:
    QString mainPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }
    QString backupFolder() const { return m_env->applicationFolder() + u"/backups"_qs; }
    // Gives the path of the new backup. The callers treat an empty path as failure, and the error
    // text is dropped here.
    QString addBackup(const QByteArray& bytes, const QString& date)
    {
        QString error;
        return VLJobDataBackups(m_env->applicationFolder()).addBackup(bytes, at(date), &error);
    }
    VLRestoreBackupWindowController* openWindow(VLAppRun& app);
    void clickRow(VLRestoreBackupWindowController* window, int row);

    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestRestoreBackup::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    // The fixed "now" that expectations are derived from: a backup of 2026-01-14 is listed as
    // "Yesterday", and data set aside during a restore is named jobData-2026-01-15-100000.twk.
    m_env->clock().setNow(at(u"2026-01-15 10:00"_qs));
}

// Opens the window by the menu item, as a user would. Null means that the item is missing,
// disabled or worded differently, or that the window did not appear, so callers check the result
// before using it.
VLRestoreBackupWindowController* TestRestoreBackup::openWindow(VLAppRun& app)
{
    QAction* item = app.controller.mainMenu()->restoreBackupAction();
    if (!item || !item->isEnabled() || item->text() != u"Restore from Backup..."_qs) {
        return nullptr;
    }
    item->trigger();
    VLRestoreBackupWindowController* window = app.controller.windowOpeners().restoreBackupWindow();
    return window && QTest::qWaitForWindowExposed(window->window()) ? window : nullptr;
}

void TestRestoreBackup::clickRow(VLRestoreBackupWindowController* window, int row)
{
    QTreeWidget* list = window->view()->backupList();
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    // The item's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(window->view()->selectedRow(), row);
}

void TestRestoreBackup::restoreFromTheWindow_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("restored") << int(VLAlert::FirstButton);
    QTest::newRow("cancelled") << int(VLAlert::SecondButton);
}

void TestRestoreBackup::restoreFromTheWindow()
{
    QFETCH(int, answer);
    // Both rows share all steps up to the alert, and this flag picks which outcome is checked
    // after it.
    const bool restoring = answer == VLAlert::FirstButton;
    writeFile(mainPath(), nowBytes());
    const QString older = addBackup(thenBytes(), u"2026-01-11 09:00"_qs);
    const QString yesterday = addBackup(thenBytes(), u"2026-01-14 09:00"_qs);
    QVERIFY(!older.isEmpty() && !yesterday.isEmpty());

    // Loads the data file while it is constructed, as the check right after it relies on.
    VLAppRun app;
    QCOMPARE(topLevelNames(*app.controller.jobs()), (QStringList{u"Clients"_qs, u"Initech"_qs}));
    VLRestoreBackupWindowController* window = openWindow(app);
    QVERIFY(window);
    QTreeWidget* list = window->view()->backupList();
    // Newest first: row 0 is the backup of the 14th and row 1 that of the 11th, although the older
    // one was added first.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0),
             u"Yesterday, %1"_qs.arg(QLocale().toString(QTime(9, 0), QLocale::ShortFormat)));
    QCOMPARE(list->topLevelItem(0)->text(1), QLocale().formattedDataSize(thenBytes().size()));
    QCOMPARE(list->topLevelItem(0)->text(2), u"3"_qs);
    QCOMPARE(list->topLevelItem(0)->text(3), u"01:01:30"_qs);
    // No row is selected yet, so there is nothing to restore.
    QVERIFY(!window->view()->restoreButton()->isEnabled());

    clickRow(window, 0);
    const QString difference = window->view()->differenceView()->toPlainText();
    QVERIFY2(difference.contains(u"Added since (restoring removes them):\n    Initech\n"_qs), qPrintable(difference));
    QVERIFY(difference.contains(u"Removed since (restoring brings them back):\n    Retired\n"_qs));
    QVERIFY(
        difference.contains(u"Changed since:\n    Clients/Acme: 01:00:00 in 1 task then, 01:30:00 in 2 tasks now"_qs));
    // Globex has 60 s in both trees, and jobs without a difference are left out of the text.
    QVERIFY(!difference.contains(u"Globex"_qs));
    const QString screenshots = qEnvironmentVariable("TARNWICK_SCREENSHOTS");
    // Pictures are saved only when the variable names a folder, so an ordinary run writes none.
    if (!screenshots.isEmpty()) {
        window->window()->grab().save(screenshots + u"/restore-backup.png"_qs);
    }

    QVERIFY(window->view()->restoreButton()->isEnabled());
    // Must come before the click, since the click is what brings up the question.
    VLAlert::setNextAnswer(answer);
    QTest::mouseClick(window->view()->restoreButton(), Qt::LeftButton);
    // The restored tree is written on the store's thread.
    app.controller.jobDataStore().waitForSaves();
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QVERIFY(alert.message.startsWith(u"Restore the Backup of "_qs));
    QCOMPARE(alert.buttons, (QStringList{u"Restore"_qs, u"Cancel"_qs}));

    const QString kept = backupFolder() + u"/jobData-2026-01-15-100000.twk"_qs;
    if (!restoring) {
        QCOMPARE(topLevelNames(*app.controller.jobs()), (QStringList{u"Clients"_qs, u"Initech"_qs}));
        QCOMPARE(readFile(mainPath()), nowBytes());
        // Cancelling leaves no trace: the present data is set aside only once the restore is
        // confirmed.
        QVERIFY(!QFile::exists(kept));
        return;
    }
    // In place as a load puts it: the backup's expansion, the first row selected, on disk at once.
    QCOMPARE(topLevelNames(*app.controller.jobs()), (QStringList{u"Clients"_qs, u"Retired"_qs}));
    // Clients, Acme, Globex and Retired. A collapsed Clients would give 2 rows.
    QCOMPARE(app.outline()->numberOfRows(), 4);
    QVERIFY(app.outline()->isExpanded(app.outline()->indexForRow(0)));
    QCOMPARE(app.outline()->selectedRow(), 0);
    QCOMPARE(app.controller.jobs()->currentJobGroup()->displayName(), u"Clients"_qs);
    QCOMPARE(readFile(mainPath()), thenBytes());
    // The data of a moment ago is a backup now, at the top of the list, and the restored one shows no difference.
    QCOMPARE(readFile(kept), nowBytes());
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(window->listedBackups().first().path, kept);
    // The new backup took row 0 and pushed the restored one from row 0 to row 1, and the selection
    // moved with it.
    QCOMPARE(window->view()->selectedRow(), 1);
    QVERIFY(window->view()->differenceView()->toPlainText().startsWith(u"No job differs"_qs));
}

void TestRestoreBackup::restoreStopsTheTimerAndKeepsItsTime()
{
    writeFile(mainPath(), nowBytes());
    QVERIFY(!addBackup(thenBytes(), u"2026-01-14 09:00"_qs).isEmpty());
    VLAppRun app;
    app.outline()->selectRow(1); // Initech, below the collapsed group
    QVERIFY(app.controller.jobs()->currentJob());
    QCOMPARE(app.controller.jobs()->currentJob()->displayName(), u"Initech"_qs);
    app.controller.timingEngine().timerButtonAction();
    QVERIFY(app.controller.timingEngine().isTiming());
    // Initech starts with 120 s, so these 60 s make the 180 s expected in the backup below.
    m_env->clock().advance(60);
    app.controller.timingEngine().updateTime();

    VLRestoreBackupWindowController* window = openWindow(app);
    QVERIFY(window);
    clickRow(window, 0);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    // Called directly instead of by the button, because its result tells whether the restore took
    // place.
    QVERIFY(window->restoreAction());
    QVERIFY(!app.controller.timingEngine().isTiming());
    // What was timed until the restore is in the backup the present data became.
    QString error;
    // The first listed backup is the one the restore has just made from the present data, not the
    // one it restored.
    const std::unique_ptr<VLJobGroup> kept = VLJobDataBackups::readTree(window->listedBackups().first().path, &error);
    QVERIFY2(kept, qPrintable(error));
    QCOMPARE(kept->childAtIndex(1)->displayName(), u"Initech"_qs);
    QCOMPARE(kept->childAtIndex(1)->totalTime(), 180.0);
}

void TestRestoreBackup::unreadableBackupIsShownAndNeverRestored()
{
    writeFile(mainPath(), nowBytes());
    QVERIFY(!addBackup(thenBytes(), u"2026-01-13 09:00"_qs).isEmpty());
    QByteArray damaged = thenBytes();
    // Half an archive, so the file exists and is listed with a date but its tree cannot be read.
    damaged.truncate(damaged.size() / 2);
    QVERIFY(!addBackup(damaged, u"2026-01-14 09:00"_qs).isEmpty());

    VLAppRun app;
    VLRestoreBackupWindowController* window = openWindow(app);
    QVERIFY(window);
    QTreeWidget* list = window->view()->backupList();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(2), u"Unreadable"_qs);
    QVERIFY(list->topLevelItem(0)->toolTip(0).startsWith(u"This backup does not read: "_qs));
    clickRow(window, 0);
    QVERIFY(!window->view()->restoreButton()->isEnabled());
    QVERIFY(window->view()->differenceView()->toPlainText().contains(u"cannot be restored"_qs));
    const QString screenshots = qEnvironmentVariable("TARNWICK_SCREENSHOTS");
    if (!screenshots.isEmpty()) {
        window->window()->grab().save(screenshots + u"/restore-backup-unreadable.png"_qs);
    }
    // Not even by a way round the button.
    QVERIFY(!window->restoreAction());
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QCOMPARE(readFile(mainPath()), nowBytes());
    // Still the two added above: the refused restore did not set the present data aside either.
    QCOMPARE(QDir(backupFolder()).entryList(QDir::Files).size(), 2);

    // The older backup reads, so choosing it enables the button again after the unreadable row.
    clickRow(window, 1);
    QVERIFY(window->view()->restoreButton()->isEnabled());
}

void TestRestoreBackup::startAlertOffersTheNewestReadableBackup_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("opened") << int(VLAlert::FirstButton);
    QTest::newRow("declined") << int(VLAlert::SecondButton);
}

void TestRestoreBackup::startAlertOffersTheNewestReadableBackup()
{
    QFETCH(int, answer);
    writeFile(mainPath(), "damaged");
    // Both data files are damaged, so the start has neither to load from and must turn to the
    // dated backups.
    writeFile(m_env->applicationFolder() + u"/~jobData.twk"_qs, "damaged too");
    QVERIFY(!addBackup(thenBytes(), u"2026-01-13 09:00"_qs).isEmpty());
    // The newest backup is unreadable on purpose: the alert has to pass over it and offer the one
    // of the 13th.
    QVERIFY(!addBackup("not readable either", u"2026-01-14 09:00"_qs).isEmpty());

    // Queued before the program is constructed, since the alert comes up during the start.
    VLAlert::setNextAnswer(answer);
    {
        VLAppRun app;
        QCOMPARE(VLAlert::shownAlerts().size(), 1);
        const VLAlert::Request& alert = VLAlert::shownAlerts().first();
        QCOMPARE(alert.message, u"Error Reading Job Data"_qs);
        QVERIFY(alert.informativeText.startsWith(
            u"There was an error reading your job data. Please restore from a backup.\n\n"_qs));
        QVERIFY2(alert.informativeText.contains(VLRestoreBackupView::dateText(at(u"2026-01-13 09:00"_qs))),
                 qPrintable(alert.informativeText));
        QVERIFY(alert.informativeText.contains(u"3 jobs, 01:01:30 in total"_qs));
        QCOMPARE(alert.buttons, (QStringList{u"Open Backup"_qs, u"OK"_qs}));
        if (answer == VLAlert::FirstButton) {
            QCOMPARE(topLevelNames(*app.controller.jobs()), (QStringList{u"Clients"_qs, u"Retired"_qs}));
            QCOMPARE(app.outline()->numberOfRows(), 4);
        } else {
            // Declining starts with an empty tree instead of the backup's jobs.
            QCOMPARE(app.controller.jobs()->root()->numberOfChildren(), 0);
        }
    } // quits, and saves
    // The files that did not read are kept aside whatever the answer.
    const QStringList aside = QDir(m_env->applicationFolder()).entryList({u"*.unreadable-*"_qs}, QDir::Files);
    // One for jobData.twk and one for ~jobData.twk.
    QCOMPARE(aside.size(), 2);
    if (answer == VLAlert::FirstButton) {
        // Valid only after the block above has ended, because the quit at its end has written the
        // file by then.
        QCOMPARE(readFile(mainPath()), thenBytes());
    }
}

// Supplies the QApplication that the widgets and simulated clicks in these tests need.
QTEST_MAIN(TestRestoreBackup)
#include "tst_restorebackup.moc"
