#include "KRAppController.h"
#include "VLAlert.h"
#include "VLArchiver.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>

namespace {
// Clients (expanded) > [Acme, Globex], Solo: four visible rows.
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    auto clients = std::make_unique<VLJobGroup>();
    clients->setDisplayName(u"Clients"_qs);
    clients->setIsExpanded(true);
    for (const QString& name : {u"Acme"_qs, u"Globex"_qs}) {
        auto job = std::make_unique<VLJob>();
        job->setDisplayName(name);
        job->insertTask(std::make_unique<VLTask>(90, u"Planning"_qs), 0);
        job->insertTask(std::make_unique<VLTask>(30, u"Calls"_qs), 1);
        clients->insertChild(std::move(job), clients->numberOfChildren());
    }
    root->insertChild(std::move(clients), 0);
    auto solo = std::make_unique<VLJob>();
    solo->setDisplayName(u"Solo"_qs);
    root->insertChild(std::move(solo), 1);
    return root;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::unique_ptr<VLJobViewItem> readTree(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return std::move(VLUnarchiver::unarchiveObjectWithData(file.readAll()).root);
}

// One run of the application: controller, window, start-up, and quit on request.
struct AppRun
{
    KRAppController controller;
    VLMainWindow window;
    AppRun()
    {
        controller.awakeFromNib(&window);
        window.show();
        controller.applicationDidFinishLaunching();
    }
    ~AppRun() { controller.applicationWillTerminate(); }
    VLJobOutlineView* outline() { return window.jobsOutlineView(); }
};
} // namespace

// Start-up, the periodic and event-driven saves, and quitting.
class TestAppController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KRAppController::initialize(); }
    void init();
    void cleanup() { m_env.reset(); }

    void firstStartShowsEmptyTreeWithoutAlert();
    void loadsTreeExpandedAsStoredAndSelectsStoredRow();
    void unreadableDataAlertsOnceAndStartsEmpty();
    void selectingJobShowsItsTasks();
    void saveTimerSavesEvery300Seconds();
    void saveNotificationSaves();
    void quitSavesAndNextStartRestores();
    void quitKeepsTheEditInProgress_data();
    void quitKeepsTheEditInProgress();
    void awakeFromNibWorksOnce();
    void nothingIsSavedBeforeTheLoad();

private:
    QString mainPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }

    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestAppController::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
}

void TestAppController::firstStartShowsEmptyTreeWithoutAlert()
{
    AppRun app;
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QCOMPARE(app.controller.jobs()->root()->numberOfChildren(), 0);
    QCOMPARE(app.outline()->numberOfRows(), 0);
    QCOMPARE(app.controller.jobs()->root()->displayName(), u"All Jobs"_qs);
}

void TestAppController::loadsTreeExpandedAsStoredAndSelectsStoredRow()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLArchiver::archivedDataWithRootObject(*sampleTree()));
    m_env->set(u"jobRow"_qs, 2);
    AppRun app;
    QCOMPARE(app.outline()->numberOfRows(), 4);
    QVERIFY(app.outline()->isExpanded(app.outline()->indexForRow(0)));
    QCOMPARE(app.outline()->selectedRow(), 2);
    QCOMPARE(app.controller.jobs()->currentJob()->displayName(), u"Globex"_qs);
}

void TestAppController::unreadableDataAlertsOnceAndStartsEmpty()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), "this is not job data");
    AppRun app;
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.style, VLAlert::Style::Critical);
    QCOMPARE(alert.message, u"Error Reading Job Data"_qs);
    QCOMPARE(alert.informativeText, u"There was an error reading your job data. Please restore from a backup."_qs);
    QCOMPARE(alert.buttons, QStringList{u"OK"_qs});
    QCOMPARE(app.controller.jobs()->root()->numberOfChildren(), 0);
}

void TestAppController::selectingJobShowsItsTasks()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    QCOMPARE(app.outline()->selectedRow(), 0); // never stored: row 0
    QCOMPARE(app.controller.jobs()->currentJobGroup()->displayName(), u"Clients"_qs);
    QCOMPARE(app.controller.tasksArrayController()->rowCount(), 0);

    // A click on Acme, as the user does it.
    const QRect acme = app.outline()->visualRect(app.outline()->indexForRow(1));
    QTest::mouseClick(app.outline()->viewport(), Qt::LeftButton, {}, acme.center());
    QCOMPARE(app.controller.jobs()->currentJob()->displayName(), u"Acme"_qs);
    QVERIFY(!app.controller.jobs()->isJobGroupSelected());
    VLTaskArrayController* tasks = app.controller.tasksArrayController();
    QCOMPARE(tasks->rowCount(), 2);
    QCOMPARE(tasks->index(0, VLTaskArrayController::DescriptionColumn).data().toString(), u"Planning"_qs);
    QCOMPARE(tasks->index(0, VLTaskArrayController::TimeColumn).data().toString(), u"00:01:30"_qs);

    // A task's update reaches its row.
    QSignalSpy changed(tasks, &QAbstractItemModel::dataChanged);
    app.controller.jobs()->currentJob()->taskAtIndex(1)->addSecondsToTime(5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tasks->index(1, VLTaskArrayController::TimeColumn).data().toString(), u"00:00:35"_qs);
}

void TestAppController::saveTimerSavesEvery300Seconds()
{
    AppRun app;
    const QTimer& timer = app.controller.saveTimer();
    QVERIFY(timer.isActive());
    QVERIFY(!timer.isSingleShot());
    QCOMPARE(timer.interval(), 300 * 1000);

    auto job = std::make_unique<VLJob>();
    job->setDisplayName(u"Unsaved"_qs);
    app.controller.jobs()->root()->insertChild(std::move(job), 0);
    QVERIFY(!QFile::exists(mainPath()));
    app.controller.saveTimerFired();
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    QCOMPARE(saved->asGroup()->childAtIndex(0)->displayName(), u"Unsaved"_qs);
}

void TestAppController::saveNotificationSaves()
{
    AppRun app;
    QVERIFY(!QFile::exists(mainPath()));
    Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    QVERIFY(QFile::exists(mainPath()));
    QVERIFY(QFile::exists(m_env->applicationFolder() + u"/~jobData.twk"_qs));
}

void TestAppController::quitSavesAndNextStartRestores()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLArchiver::archivedDataWithRootObject(*sampleTree()));
    QList<int> sizes;
    {
        AppRun app;
        app.outline()->selectRow(2);
        app.controller.jobs()->currentJob()->taskAtIndex(0)->addSecondsToTime(12.25);
        app.window.splitView()->setSizes({300, 460});
        sizes = app.window.splitView()->sizes();
    } // quits
    QCOMPARE(m_env->defaults().integerForKey(u"jobRow"_qs), 2);
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    const VLJob* globex = saved->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(1)->asJob();
    QCOMPARE(globex->taskAtIndex(0)->time(), 102.25);

    AppRun next;
    QCOMPARE(next.outline()->selectedRow(), 2);
    QCOMPARE(next.window.splitView()->sizes(), sizes);
}

void TestAppController::quitKeepsTheEditInProgress_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("note pop-up") << int(VLTaskArrayController::NoteColumn);
    QTest::newRow("description") << int(VLTaskArrayController::DescriptionColumn);
}

void TestAppController::quitKeepsTheEditInProgress()
{
    QFETCH(int, column);
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLArchiver::archivedDataWithRootObject(*sampleTree()));
    {
        AppRun app;
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        app.outline()->selectRow(2);
        VLTaskTable* table = app.window.tasksTable();
        const QRect cell = table->visualRect(app.controller.tasksArrayController()->index(0, column));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
        QWidget* editor = column == VLTaskArrayController::NoteColumn ? static_cast<QWidget*>(table->noteTextView())
                                                                      : table->descriptionEditor();
        QVERIFY(editor->isVisible());
        QTest::keyClicks(editor, QStringLiteral("typed before quitting"));
    } // quits with the editor open
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    const VLTask* task = saved->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(1)->asJob()->taskAtIndex(0);
    QCOMPARE(column == VLTaskArrayController::NoteColumn ? task->note() : task->taskDescription(),
             u"typed before quitting"_qs);
}

void TestAppController::awakeFromNibWorksOnce()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    VLJobViewItem* first = app.controller.jobs()->jobAtIndex(0);
    VLMainWindow other;
    app.controller.awakeFromNib(&other);
    QCOMPARE(app.controller.jobs()->jobAtIndex(0), first);
    QCOMPARE(app.controller.window(), &app.window);
    QCOMPARE(other.jobsOutlineView()->model(), nullptr);
}

void TestAppController::nothingIsSavedBeforeTheLoad()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    const QByteArray bytes = VLArchiver::archivedDataWithRootObject(*sampleTree());
    writeFile(mainPath(), bytes);
    KRAppController controller;
    Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    controller.saveTimerFired();
    controller.applicationWillTerminate();
    QFile file(mainPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QVERIFY(!QFile::exists(m_env->applicationFolder() + u"/~jobData.twk"_qs));
}

QTEST_MAIN(TestAppController)
#include "tst_appcontroller.moc"
