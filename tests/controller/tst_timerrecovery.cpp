#include "KRAppController.h"
#include "VLAlert.h"
#include "VLAppRun.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTimerJournal.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTest>

using namespace VLTestTrees;

namespace {
// Clients (expanded) > [Acme: Planning 90 s, Calls 30 s; Globex: Design 60 s].
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    VLJob* acme = addJob(*clients, u"Acme"_qs);
    addTask(*acme, 90, u"Planning"_qs);
    addTask(*acme, 30, u"Calls"_qs);
    addTask(*addJob(*clients, u"Globex"_qs), 60, u"Design"_qs);
    return root;
}

constexpr int kAcmeRow = 1;
constexpr int kCallsRow = 1;

std::unique_ptr<VLJobGroup> decoded(const QByteArray& bytes)
{
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    return result && result.root->asGroup() ? std::unique_ptr<VLJobGroup>(result.root.release()->asGroup()) : nullptr;
}

VLJob* acmeOf(VLJobGroup& root)
{
    return root.childAtIndex(0)->asGroup()->childAtIndex(0)->asJob();
}

// A run of the program that ends as a kill ends it: no quit, no last save.
struct KilledRun
{
    KRAppController controller;
    VLMainWindow window;
    KilledRun()
    {
        controller.awakeFromNib(&window);
        controller.applicationDidFinishLaunching();
    }
};
} // namespace

// The journal of the running timer in the application: the files it leaves while timing, and the start's question
// about a run that ended without its save.
class TestTimerRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startUpOffersTheTimeOfAKilledRun_data();
    void startUpOffersTheTimeOfAKilledRun();
    void journalLastsUntilTheStoppedRunIsSaved();
    void anotherTaskSavesTheRunSoFar();

private:
    QString dataPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }
    QString journalPath() const { return m_env->applicationFolder() + u"/jobData.twk.timer"_qs; }
    std::unique_ptr<VLJobGroup> savedTree() const
    {
        QFile file(dataPath());
        return file.open(QIODevice::ReadOnly) ? decoded(file.readAll()) : nullptr;
    }
    void startTimer(KRAppController& controller, VLJobOutlineView* outline, int taskRow)
    {
        outline->selectRow(kAcmeRow);
        controller.tasksArrayController()->setSelectionIndex(taskRow);
        controller.timingEngine().timerButtonAction();
        QVERIFY(controller.timingEngine().isTiming());
    }
    void tick(KRAppController& controller, int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            m_env->clock().advance(1);
            controller.timingEngine().updateTime();
        }
    }

    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestTimerRecovery::initTestCase()
{
    KRAppController::initialize();
    // The alert names the moment in the user's own short time format: pinned here.
    qputenv("TZ", "UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestTimerRecovery::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->clock().setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    QFile file(dataPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
}

void TestTimerRecovery::cleanup()
{
    m_env.reset();
    VLAlert::clearShownAlerts();
}

void TestTimerRecovery::startUpOffersTheTimeOfAKilledRun_data()
{
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("calls");

    const QString sameBoot =
        u"The timer for \"Acme – Calls\" was running when Tarnwick stopped. Add the 47 minutes timed until 10:47?"_qs;
    QTest::newRow("Add Time") << false << int(VLAlert::FirstButton) << sameBoot << 30.0 + 47 * 60;
    QTest::newRow("Discard") << false << int(VLAlert::SecondButton) << sameBoot << 30.0;
    QTest::newRow("after a restart")
        << true << int(VLAlert::FirstButton)
        << u"The timer for \"Acme – Calls\" was running when Tarnwick stopped. Add the 1 hour 5 minutes timed until "
           "11:05? The computer was restarted since then, so this time is measured by the system clock."_qs
        << 30.0 + 65 * 60;
}

void TestTimerRecovery::startUpOffersTheTimeOfAKilledRun()
{
    QFETCH(bool, restarted);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(double, calls);
    if (restarted) {
        // The journal of a process in the boot before this one, 65 minutes into its run.
        std::unique_ptr<VLJobGroup> file = savedTree();
        VLJob* acme = acmeOf(*file);
        VLTimerJournal earlier({}, u"the boot before"_qs);
        earlier.setFolder(m_env->applicationFolder());
        earlier.timerStarted(*acme, acme->taskAtIndex(1), m_env->clock().elapsed());
        m_env->clock().advance(65 * 60 + 7);
        earlier.timerTicked(*acme, *acme->taskAtIndex(1), 65 * 60 + 7, m_env->clock().elapsed() - 7);
    } else {
        KilledRun run;
        startTimer(run.controller, run.window.jobsOutlineView(), kCallsRow);
        // 47 minutes and 5 seconds: the journal was last written at 47 minutes.
        tick(run.controller, 47 * 60 + 5);
        QVERIFY(QFile::exists(journalPath()));
    }

    VLAlert::setNextAnswer(answer);
    {
        VLAppRun next;
        QCOMPARE(VLAlert::shownAlerts().size(), 1);
        const VLAlert::Request& alert = VLAlert::shownAlerts().first();
        QCOMPARE(alert.message, u"Tarnwick Quit While Timing"_qs);
        QCOMPARE(alert.informativeText, text);
        QCOMPARE(alert.buttons, (QStringList{u"Add Time"_qs, u"Discard"_qs}));
        QCOMPARE(acmeOf(*next.controller.jobs()->root())->taskAtIndex(1)->time(), calls);
        // Answered either way: gone, and the file holds the answer before anything else happens.
        QVERIFY(!QFile::exists(journalPath()));
        QCOMPARE(acmeOf(*savedTree())->taskAtIndex(1)->time(), calls);
        QCOMPARE(acmeOf(*savedTree())->taskAtIndex(0)->time(), 90.0);
    }
    // Never asked twice.
    VLAlert::clearShownAlerts();
    VLAppRun third;
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QCOMPARE(acmeOf(*third.controller.jobs()->root())->taskAtIndex(1)->time(), calls);
}

void TestTimerRecovery::journalLastsUntilTheStoppedRunIsSaved()
{
    VLAppRun app;
    startTimer(app.controller, app.outline(), kCallsRow);
    QVERIFY(QFile::exists(journalPath()));
    tick(app.controller, 10);
    // A stop saves, and with the run's time in the file the journal goes: not before the write is done, which the
    // test holds back here.
    QSemaphore writing;
    QSemaphore release;
    app.controller.jobDataStore().setBeforeWrite([&](const QByteArray&) {
        writing.release();
        release.acquire();
    });
    app.controller.timingEngine().timerButtonAction();
    QVERIFY(writing.tryAcquire(1, 10000));
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(journalPath()));
    QCOMPARE(acmeOf(*savedTree())->taskAtIndex(1)->time(), 30.0);
    release.release();
    settleSaves(app.controller);
    app.controller.jobDataStore().setBeforeWrite({});
    QVERIFY(!QFile::exists(journalPath()));
    QCOMPARE(acmeOf(*savedTree())->taskAtIndex(1)->time(), 40.0);

    startTimer(app.controller, app.outline(), kCallsRow);
    tick(app.controller, 5);
    // The stop leaves its save to the quit here, so the stopped run's time is not in the file yet.
    app.controller.timingEngine().setTerminating();
    app.controller.timingEngine().timerButtonAction();
    QVERIFY(QFile::exists(journalPath()));
    app.controller.saveAllJobData();
    settleSaves(app.controller);
    QVERIFY(!QFile::exists(journalPath()));
    QCOMPARE(acmeOf(*savedTree())->taskAtIndex(1)->time(), 45.0);

    // A quit while timing stops, saves and leaves nothing.
    startTimer(app.controller, app.outline(), kCallsRow);
    tick(app.controller, 12);
    app.controller.applicationWillTerminate();
    QVERIFY(!QFile::exists(journalPath()));
    QCOMPARE(acmeOf(*savedTree())->taskAtIndex(1)->time(), 57.0);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestTimerRecovery::anotherTaskSavesTheRunSoFar()
{
    {
        KilledRun run;
        startTimer(run.controller, run.window.jobsOutlineView(), kCallsRow);
        tick(run.controller, 15);
        // Another task of the timed job: the time moves to it from the next tick on.
        run.controller.tasksArrayController()->setSelectionIndex(0);
        tick(run.controller, 25);
        // The first task's 15 s (and the tick that went to Planning) are in the file already.
        std::unique_ptr<VLJobGroup> file = savedTree();
        QCOMPARE(acmeOf(*file)->taskAtIndex(1)->time(), 45.0);
        QCOMPARE(acmeOf(*file)->taskAtIndex(0)->time(), 91.0);
    }
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    VLAppRun next;
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QVERIFY(VLAlert::shownAlerts().first().informativeText.contains(u"\"Acme – Planning\""_qs));
    // The journal was written when Planning took over, and every 10 s since: 20 of its 24 s.
    QCOMPARE(acmeOf(*next.controller.jobs()->root())->taskAtIndex(0)->time(), 91.0 + 20.0);
    QCOMPARE(acmeOf(*next.controller.jobs()->root())->taskAtIndex(1)->time(), 45.0);
}

QTEST_MAIN(TestTimerRecovery)
#include "tst_timerrecovery.moc"
