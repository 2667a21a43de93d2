#include "VLAlert.h"
#include "VLBuildFlavour.h"
#include "VLDockIconRenderer.h"
#include "VLFakeTimingSources.h"
#include "VLIdleSource.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLNotificationCenter.h"
#include "VLSleepWatcher.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTimingEngine.h"

#include <QGuiApplication>
#include <QIcon>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace VLTestTrees;

namespace {
// The application around the engine: whether the task list has a selection, and the saves it asks for.
class FakeHost : public VLTimingHost
{
public:
    bool hasSelectedTask() const override { return selected; }
    void saveAllJobData() override
    {
        if (onSave) {
            onSave();
        }
    }
    void redrawTitleView() override {}
    void redrawJobList() override {}
    void timerButtonImageChanged() override {}
    void timerButtonEnabledChanged() override {}

    bool selected = true;
    std::function<void()> onSave;
};

enum Node
{
    Clients = 0,
    Acme = 1,
    Globex = 2,
    Empty = 3
};
} // namespace

// The timing engine alone, on a job tree with a fake host, idle source and sleep watcher and the manual clock: what
// the timer adds to which task, across stalls, clock steps and sleeps, its idle offers, its timers and its icon.
class TestTiming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void accounting_data();
    void accounting();
    void refusesToStartWithoutTimedTasks_data();
    void refusesToStartWithoutTimedTasks();
    void timersFollowTheState();
    void stopWhileAsleepStopsEveryTimer();
    void tickWithoutTaskAddsNothingAndKeepsRunning();
    void removingTheTimedJobStopsTheTimer();
    void iconRedrawnOnceWhenTheHourTurns();
    void anHourOfJitterStallsAndSleepAddsExactlyWhatPassed();
    void iconFollowsTheTimerAndTheSettings();
    void buttonImagesAndEnabling();
    void toggleNotificationStartsAndStops();

    void idleText_data();
    void idleText();
    void idleWarning_data();
    void idleWarning();
    void subtractTakesFromTheTaskTimedWhileAway();
    void warningDoesNotOutliveTheRun();
    void alertIsNeverOpenedTwice();
    void sleepIsOfferedAsIdleTime();
    void shortSleepDoesNotSwellLaterOffers();
    void sleepWhileStoppedIsNotCounted();
    void doubledWakeChangesNothing();
    void sleepUnnoticedCountsAsIdle();
    void goingToSleepSavesAndHoldsOnlyWhileTiming();
    void timedTimeIsSavedAtOnce_data();
    void timedTimeIsSavedAtOnce();
    void idleAndWakeLogLines_data();
    void idleAndWakeLogLines();

private:
    VLJobViewItem* node(int which) const { return m_jobs->root()->childAtIndex(0)->asGroup()->childAtIndex(which - 1); }
    VLJob* job(int which) const { return node(which)->asJob(); }
    VLTask* task(int which, int index) const { return job(which)->taskAtIndex(index); }
    // The job list's selection as the application records it: the current job (or group) and its selected task.
    void select(int which, int taskIndex = 0);
    void start(int which = Acme, int taskIndex = 1);
    void tick(double seconds)
    {
        m_env->clock().advance(seconds);
        m_engine->updateTime();
    }
    // One idle check with the counter at `seconds`, after 2.5 s of the clock.
    void idleCheck(quint64 seconds)
    {
        m_env->clock().advance(2.5);
        m_idleSeconds = seconds;
        m_engine->idleTimerFired();
    }

    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLJobs> m_jobs;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<VLTimingEngine> m_engine;
    FakeSleepWatcher* m_sleep = nullptr;
    quint64 m_idleSeconds = 0;
};

void TestTiming::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->set(u"maxIdleTime"_qs, 5);
    m_idleSeconds = 0;
    m_jobs = std::make_unique<VLJobs>();
    m_jobs->setRoot(timingTree());
    m_host = std::make_unique<FakeHost>();
    m_engine = std::make_unique<VLTimingEngine>(m_jobs.get(), m_host.get());
    m_engine->setIdleSource(std::make_unique<FakeIdleSource>(&m_idleSeconds));
    auto watcher = std::make_unique<FakeSleepWatcher>();
    m_sleep = watcher.get();
    m_engine->setSleepWatcher(std::move(watcher));
    select(Acme, 1);
}

void TestTiming::cleanup()
{
    m_engine.reset();
    m_host.reset();
    m_jobs.reset();
    m_env.reset();
    VLAlert::setPresenter({});
}

void TestTiming::select(int which, int taskIndex)
{
    if (which < 0) {
        m_jobs->setCurrentJob(nullptr);
        m_jobs->setCurrentJobGroup(nullptr);
        return;
    }
    VLJobViewItem* item = which == Clients ? m_jobs->root()->childAtIndex(0) : node(which);
    m_jobs->setCurrentJob(item->asJob());
    m_jobs->setCurrentJobGroup(item->asGroup());
    if (VLJob* job = item->asJob()) {
        job->setSelectedTask(taskIndex);
    }
}

void TestTiming::start(int which, int taskIndex)
{
    select(which, taskIndex);
    m_engine->timerButtonAction();
    QVERIFY(m_engine->isTiming());
}

void TestTiming::accounting_data()
{
    // Steps: "t N" advances N seconds and ticks; "w N" steps the wall clock only; "z N" sleeps N seconds unnoticed;
    // "g" makes Globex the current job; "s" stops; "r N" selects task N of the timed job; "S" and "W" are the
    // notices that the computer goes to sleep and woke; "u N" tells of a sleep of N seconds seen only after it.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<double>("planning");
    QTest::addColumn<double>("calls");
    QTest::addColumn<double>("design");

    QTest::newRow("three ticks on the second task") << u"t 1;t 1;t 1"_qs << 90.0 << 33.0 << 60.0;
    QTest::newRow("a ten-second stall adds all of it") << u"t 1;t 10"_qs << 90.0 << 41.0 << 60.0;
    QTest::newRow("another job selected while running") << u"t 1;g;t 1;t 1"_qs << 90.0 << 33.0 << 60.0;
    QTest::newRow("stop 0.6 s after a tick adds nothing more") << u"t 1;z 0.6;s"_qs << 90.0 << 31.0 << 60.0;
    QTest::newRow("another task of the timed job selected") << u"t 1;r 0;t 2"_qs << 92.0 << 31.0 << 60.0;
    QTest::newRow("wall clock stepped back an hour") << u"t 1;w -3600;t 1"_qs << 90.0 << 32.0 << 60.0;
    QTest::newRow("wall clock stepped forward a day") << u"t 1;w 86400;t 1"_qs << 90.0 << 32.0 << 60.0;
    QTest::newRow("an unannounced sleep is added at the next tick") << u"t 1;z 1200;t 1"_qs << 90.0 << 1232.0 << 60.0;
    QTest::newRow("a stop within a second of a wake keeps the sleep")
        << u"t 1;S;z 1200;W;z 0.6;s"_qs << 90.0 << 1231.0 << 60.0;
    QTest::newRow("a stop within a second of an unannounced sleep keeps it")
        << u"t 1;z 1200;u 1200;z 0.6;s"_qs << 90.0 << 1231.0 << 60.0;
}

void TestTiming::accounting()
{
    QFETCH(QString, steps);
    start(Acme, 1);
    VLJob* acme = job(Acme);
    for (const QString& step : steps.split(u';')) {
        const QStringList parts = step.split(u' ');
        const double value = parts.size() > 1 ? parts[1].toDouble() : 0.0;
        switch (parts[0].at(0).unicode()) {
        case 't':
            tick(value);
            break;
        case 'w':
            m_env->clock().stepWallClock(value);
            break;
        case 'z':
            m_env->clock().suspend(value);
            break;
        case 'g':
            select(Globex);
            QCOMPARE(m_jobs->activeJob(), acme);
            break;
        case 'r':
            acme->setSelectedTask(int(value));
            break;
        case 's':
            m_engine->timerButtonAction();
            break;
        case 'S':
            m_sleep->sleep();
            break;
        case 'W':
            m_sleep->wake();
            break;
        case 'u':
            m_sleep->sleptUnnoticed(value);
            break;
        default:
            QFAIL("unknown step");
        }
    }
    QFETCH(double, planning);
    QFETCH(double, calls);
    QFETCH(double, design);
    QCOMPARE(acme->taskAtIndex(0)->time(), planning);
    QCOMPARE(acme->taskAtIndex(1)->time(), calls);
    QCOMPARE(task(Globex, 0)->time(), design);
}

void TestTiming::refusesToStartWithoutTimedTasks_data()
{
    QTest::addColumn<int>("selected");
    QTest::newRow("a group selected") << int(Clients);
    QTest::newRow("a job without tasks") << int(Empty);
    QTest::newRow("nothing selected") << -1;
}

void TestTiming::refusesToStartWithoutTimedTasks()
{
    QFETCH(int, selected);
    select(selected);
    m_engine->timerButtonAction();
    // Through the space bar's notification too.
    Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
    QVERIFY(!m_engine->isTiming());
    QVERIFY(!m_engine->tickTimer().isActive());
    QCOMPARE(m_jobs->activeJob(), nullptr);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestTiming::timersFollowTheState()
{
    const VLTimingEngine& e = *m_engine;
    start();
    QCOMPARE(m_jobs->activeJob(), job(Acme));
    QCOMPARE(e.tickTimer().interval(), 1000);
    QCOMPARE(e.animationTimer().interval(), 100);
    QCOMPARE(e.idleTimer().interval(), 2500);
    QVERIFY(e.tickTimer().isActive() && e.animationTimer().isActive() && e.idleTimer().isActive());
    QVERIFY(m_sleep->holds);

    m_sleep->sleep();
    QVERIFY(!e.tickTimer().isActive() && !e.idleTimer().isActive());
    QVERIFY(e.animationTimer().isActive());
    m_sleep->wake();
    QVERIFY(e.tickTimer().isActive() && e.idleTimer().isActive());

    m_engine->timerButtonAction();
    QVERIFY(!e.isTiming());
    QVERIFY(!e.tickTimer().isActive() && !e.animationTimer().isActive() && !e.idleTimer().isActive());
    QCOMPARE(m_jobs->activeJob(), nullptr);
    QVERIFY(!m_sleep->holds);
}

void TestTiming::stopWhileAsleepStopsEveryTimer()
{
    const VLTimingEngine& e = *m_engine;
    start();
    m_sleep->sleep();
    m_engine->timerButtonAction();
    QVERIFY(!e.animationTimer().isActive());
    m_sleep->wake();
    QVERIFY(!e.tickTimer().isActive() && !e.idleTimer().isActive());
    start();
    // The real timers, for a second and a half: one tick, about fifteen frames, never doubled.
    QSignalSpy frames(&e.animationTimer(), &QTimer::timeout);
    QTest::qWait(1050);
    QVERIFY2(frames.count() <= 12, qPrintable(QString::number(frames.count())));
}

void TestTiming::tickWithoutTaskAddsNothingAndKeepsRunning()
{
    start(Acme, 1);
    VLJob* acme = job(Acme);
    acme->setSelectedTask(5);
    tick(1);
    QVERIFY(m_engine->isTiming());
    QCOMPARE(acme->taskAtIndex(0)->time(), 90.0);
    QCOMPARE(acme->taskAtIndex(1)->time(), 30.0);
    acme->setSelectedTask(0);
    tick(1);
    // Only the time since the previous tick: nothing from the tick that found no task is carried over.
    QCOMPARE(acme->taskAtIndex(0)->time(), 91.0);
}

void TestTiming::removingTheTimedJobStopsTheTimer()
{
    start(Acme, 1);
    tick(1);
    int saves = 0;
    m_host->onSave = [&] {
        ++saves;
    };
    // Globex goes: the timer runs on.
    m_jobs->removeNodes({node(Globex)});
    QVERIFY(m_engine->isTiming());
    // The group that holds the timed job goes: the timer stops (and saves) before the job is gone.
    m_jobs->removeNodes({m_jobs->root()->childAtIndex(0)});
    QVERIFY(!m_engine->isTiming());
    QVERIFY(!m_engine->tickTimer().isActive());
    QCOMPARE(m_jobs->activeJob(), nullptr);
    QCOMPARE(saves, 1);
    // A tick that comes late finds nothing to add to.
    tick(5);
    QVERIFY(!m_engine->isTiming());
}

void TestTiming::iconRedrawnOnceWhenTheHourTurns()
{
    task(Acme, 1)->setSeconds(3597.2);
    start(Acme, 1);
    tick(1); // 59:58, minute 59: the first tick sets the minute
    QSignalSpy icons(m_engine.get(), &VLTimingEngine::dockIconChanged);
    tick(1); // 59:59
    QCOMPARE(icons.count(), 0);
    tick(1); // 1:00:00: minute 0
    QCOMPARE(icons.count(), 1);
    tick(1);
    tick(58);
    QCOMPARE(icons.count(), 1);
    tick(1); // 1:01:00
    QCOMPARE(icons.count(), 2);
}

void TestTiming::anHourOfJitterStallsAndSleepAddsExactlyWhatPassed()
{
    QRandomGenerator random(20261221);
    start(Acme, 0);
    const double before = task(Acme, 0)->time();
    const double startElapsed = VLClock::elapsed();
    for (int i = 0; i < 3600; ++i) {
        double step = 0.8 + random.bounded(0.4);
        if (i % 600 == 599) {
            step += 10.0; // the event loop stalled
        }
        if (i == 1800) {
            m_sleep->sleep();
            m_env->clock().suspend(1200);
            m_sleep->wake();
        }
        if (i % 97 == 0) {
            m_env->clock().stepWallClock(i % 2 ? -30 : 45); // NTP and users adjusting the clock
        }
        tick(step);
    }
    const double passed = VLClock::elapsed() - startElapsed;
    QVERIFY(qAbs(task(Acme, 0)->time() - before - passed) < 1e-6);
}

void TestTiming::iconFollowsTheTimerAndTheSettings()
{
    const QImage plain = VLDockIconRenderer::render({});
    QSignalSpy icons(m_engine.get(), &VLTimingEngine::dockIconChanged);
    auto last = [&] {
        return icons.last().at(0).value<QImage>();
    };
    start();
    QCoreApplication::processEvents();
    QVERIFY(!icons.isEmpty());
    QVERIFY(last() != plain);
    const QImage timed = last();
    // Both settings off: the plain icon, at once.
    m_env->set(u"showBadge"_qs, false);
    m_env->set(u"showTimeStamp"_qs, false);
    QCOMPARE(last(), plain);
    m_env->set(u"showTimeStamp"_qs, true);
    QVERIFY(last() != plain);
    m_env->set(u"showBadge"_qs, true);
    QCOMPARE(last(), timed);
    // Stopping restores the plain icon on the next turn of the event loop, also as the application's icon.
    m_engine->timerButtonAction();
    QCoreApplication::processEvents();
    QCOMPARE(last(), plain);
    QCOMPARE(QGuiApplication::windowIcon().pixmap(128).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             plain.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestTiming::buttonImagesAndEnabling()
{
    VLTimingEngine& e = *m_engine;
    QCOMPARE(e.timerButtonImageName(), u"goButton"_qs);
    // No task selected (an empty job shows none): disabled.
    select(Empty);
    m_host->selected = false;
    e.updateTimerButtonEnabled();
    QVERIFY(!e.isTimerButtonEnabled());
    select(Acme, 1);
    m_host->selected = true;
    e.updateTimerButtonEnabled();
    QVERIFY(e.isTimerButtonEnabled());
    start();
    QCOMPARE(e.timerButtonImageName(), u"stop1"_qs);
    QStringList frames;
    for (int i = 0; i < 8; ++i) {
        e.updateAnimation();
        frames << e.timerButtonImageName();
    }
    QCOMPARE(frames, (QStringList{u"stop2"_qs, u"stop3"_qs, u"stop4"_qs, u"stop5"_qs, u"stop6"_qs, u"stop7"_qs,
                                  u"stop8"_qs, u"stop1"_qs}));
    // Running: enabled even when another job without tasks is shown.
    select(Empty);
    m_host->selected = false;
    e.updateTimerButtonEnabled();
    QVERIFY(e.isTimerButtonEnabled());
    e.timerButtonAction();
    QCOMPARE(e.timerButtonImageName(), u"goButton"_qs);
    QVERIFY(!e.isTimerButtonEnabled());
}

void TestTiming::toggleNotificationStartsAndStops()
{
    select(Globex);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
    QVERIFY(m_engine->isTiming());
    QCOMPARE(m_jobs->activeJob(), job(Globex));
    Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
    QVERIFY(!m_engine->isTiming());
}

void TestTiming::idleText_data()
{
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("61") << quint64(61) << u" 1 minute and 1 second"_qs;
    QTest::newRow("7322") << quint64(7322) << u" 2 hours 2 minutes and 2 seconds"_qs;
    QTest::newRow("3600") << quint64(3600) << u" 1 hour"_qs;
    QTest::newRow("3930") << quint64(3930) << u" 1 hour 5 minutes and 30 seconds"_qs;
    QTest::newRow("minutes alone take no and") << quint64(600) << u" 10 minutes"_qs;
    QTest::newRow("one minute alone") << quint64(60) << u" 1 minute"_qs;
    QTest::newRow("hours and seconds") << quint64(3630) << u" 1 hour 30 seconds"_qs;
    QTest::newRow("one second") << quint64(1) << u" 1 second"_qs;
}

void TestTiming::idleText()
{
    QFETCH(quint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(VLTimingEngine::idleText(seconds), text);
}

void TestTiming::idleWarning_data()
{
    // Counter readings, one per check, with a limit of 5 minutes.
    QTest::addColumn<QList<quint64>>("readings");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("offered"); // the idle text of the alert, empty for none

    QTest::newRow("280 s stays below the limit") << QList<quint64>{280} << false << QString();
    QTest::newRow("300 s reaches it") << QList<quint64>{300} << true << QString();
    QTest::newRow("no alert while still away") << QList<quint64>{300, 400, 450} << true << QString();
    QTest::newRow("the largest reading is offered on return")
        << QList<quint64>{300, 400, 450, 2} << false << u" 7 minutes and 30 seconds"_qs;
    QTest::newRow("a dip below the limit never started anything") << QList<quint64>{290, 1} << false << QString();
}

void TestTiming::idleWarning()
{
    QFETCH(QList<quint64>, readings);
    start();
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    for (quint64 reading : std::as_const(readings)) {
        idleCheck(reading);
    }
    QFETCH(bool, pending);
    QFETCH(QString, offered);
    QCOMPARE(m_engine->isIdleWarningPending(), pending);
    if (offered.isEmpty()) {
        QVERIFY(VLAlert::shownAlerts().isEmpty());
        VLAlert::setNextAnswer(VLAlert::FirstButton); // unused
        return;
    }
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.style, VLAlert::Style::Warning);
    QCOMPARE(alert.message, u"Idle Warning"_qs);
    QCOMPARE(alert.informativeText, u"You've been idle for"_qs + offered +
                                        u", would you like to subtract this time from the currently running timer?"_qs);
    QCOMPARE(alert.buttons, (QStringList{u"Subtract"_qs, u"Do Nothing"_qs}));
}

void TestTiming::subtractTakesFromTheTaskTimedWhileAway()
{
    // Away for 600 s while the timer ran on Calls (30 s + 600 s); back, the click selects Planning.
    m_env->set(u"maxIdleTime"_qs, 10);
    start(Acme, 1);
    for (int i = 0; i < 600; ++i) {
        tick(1);
    }
    idleCheck(600);
    job(Acme)->setSelectedTask(0);
    tick(1);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(1);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(task(Acme, 1)->time(), 30.0);
    // Planning kept the tick after the click (the 2.5 s of the check and 1 s).
    QCOMPARE(task(Acme, 0)->time(), 93.5);

    // Never more than the timer gave the task: 100 s of ticks on a task of 1000 s, 600 s idle.
    VLAlert::clearShownAlerts();
    m_engine->timerButtonAction();
    task(Acme, 0)->setSeconds(1000);
    start(Acme, 0);
    for (int i = 0; i < 100; ++i) {
        tick(1);
    }
    idleCheck(600);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(0);
    QCOMPARE(task(Acme, 0)->time(), 1000.0);

    // "Do Nothing" leaves it all.
    m_engine->timerButtonAction();
    start(Acme, 0);
    for (int i = 0; i < 600; ++i) {
        tick(1);
    }
    idleCheck(600);
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    idleCheck(0);
    QCOMPARE(task(Acme, 0)->time(), 1600.0);
}

void TestTiming::warningDoesNotOutliveTheRun()
{
    start();
    idleCheck(900);
    QVERIFY(m_engine->isIdleWarningPending());
    m_engine->timerButtonAction();
    start();
    QVERIFY(!m_engine->isIdleWarningPending());
    idleCheck(1);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestTiming::alertIsNeverOpenedTwice()
{
    start();
    int presented = 0;
    VLAlert::setPresenter([&](const VLAlert::Request&) {
        ++presented;
        // The idle timer fires inside the alert's event loop.
        idleCheck(0);
        idleCheck(1000);
        idleCheck(0);
        return int(VLAlert::SecondButton);
    });
    idleCheck(400);
    idleCheck(1);
    QCOMPARE(presented, 1);
}

void TestTiming::idleAndWakeLogLines_data()
{
    // Steps: "i N" an idle check with the counter at N seconds; "s N" a sleep of N seconds with both notices;
    // "z N" a sleep of N seconds seen only afterwards; "x" stops the timer.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("firstBuild");
    QTest::addColumn<QStringList>("secondBuild");

    QTest::newRow("an idle check") << u"i 7"_qs << QStringList()
                                   << QStringList{u"currentIdleTime: 7"_qs, u"sleepIdleTime: 0"_qs};
    QTest::newRow("a wake") << u"s 1200"_qs << QStringList() << QStringList{u"set sleep time to 1200"_qs};
    QTest::newRow("an idle check after a wake counts the sleep")
        << u"s 1200;i 3"_qs << QStringList()
        << QStringList{u"set sleep time to 1200"_qs, u"currentIdleTime: 1203"_qs, u"sleepIdleTime: 1200"_qs};
    QTest::newRow("a sleep seen only afterwards")
        << u"z 300"_qs << QStringList() << QStringList{u"set sleep time to 300"_qs};
    // Without a running timer there is no idle check and no accounted sleep: nothing is written.
    QTest::newRow("stopped") << u"x;i 7;s 60"_qs << QStringList() << QStringList();
}

void TestTiming::idleAndWakeLogLines()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, firstBuild);
    QFETCH(QStringList, secondBuild);
    start();
    QStringList log;
    VLLog::setSink([&log](const QString& line) { log.append(line); });
    for (const QString& step : steps.split(u';')) {
        const QStringList parts = step.split(u' ');
        const double n = parts.size() > 1 ? parts.at(1).toDouble() : 0;
        if (parts.first() == u"i") {
            idleCheck(quint64(n));
        } else if (parts.first() == u"s") {
            m_sleep->sleep();
            m_env->clock().suspend(n);
            m_sleep->wake();
        } else if (parts.first() == u"z") {
            m_sleep->sleptUnnoticed(n);
        } else if (parts.first() == u"x") {
            m_engine->timerButtonAction();
        }
    }
    VLLog::setSink({});
    QCOMPARE(log, kSecondBuild ? secondBuild : firstBuild);
}

void TestTiming::sleepIsOfferedAsIdleTime()
{
    m_env->set(u"maxIdleTime"_qs, 10);
    start(Acme, 1);
    tick(1);
    m_sleep->sleep();
    m_env->clock().suspend(1200);
    m_sleep->wake();
    QCOMPARE(m_engine->sleepIdleTime(), quint64(1200));
    tick(1);
    QCOMPARE(task(Acme, 1)->time(), 30.0 + 1 + 1200 + 1);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(1); // the key press that woke the computer
    idleCheck(0);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QVERIFY(VLAlert::shownAlerts().first().informativeText.contains(u" 20 minutes and 1 second"_qs));
    // Back to what the task held before the sleep, give or take the ticks after the return.
    QVERIFY(task(Acme, 1)->time() < 40.0);
}

void TestTiming::shortSleepDoesNotSwellLaterOffers()
{
    m_env->set(u"maxIdleTime"_qs, 10);
    start();
    m_sleep->sleep();
    m_env->clock().suspend(60);
    m_sleep->wake();
    idleCheck(1); // the user is back at once
    QCOMPARE(m_engine->sleepIdleTime(), quint64(0));
    idleCheck(590); // later, 590 s away: below the limit on its own
    QVERIFY(!m_engine->isIdleWarningPending());
}

void TestTiming::sleepWhileStoppedIsNotCounted()
{
    m_sleep->sleep();
    m_env->clock().suspend(3600);
    m_sleep->wake();
    start();
    QCOMPARE(m_engine->sleepIdleTime(), quint64(0));
    idleCheck(1);
    QVERIFY(!m_engine->isIdleWarningPending());
    QVERIFY(m_engine->tickTimer().isActive());
}

void TestTiming::doubledWakeChangesNothing()
{
    start();
    m_sleep->wake();
    QCOMPARE(m_engine->sleepIdleTime(), quint64(0));
    m_sleep->sleep();
    m_env->clock().suspend(100);
    m_sleep->wake();
    m_env->clock().advance(50);
    m_sleep->wake();
    QCOMPARE(m_engine->sleepIdleTime(), quint64(100));
    QVERIFY(m_engine->tickTimer().isActive());
}

void TestTiming::sleepUnnoticedCountsAsIdle()
{
    m_env->set(u"maxIdleTime"_qs, 10);
    start(Acme, 1);
    tick(1);
    m_env->clock().suspend(1500);
    m_sleep->sleptUnnoticed(1500);
    tick(1);
    QCOMPARE(task(Acme, 1)->time(), 30.0 + 1502);
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    idleCheck(0);
    idleCheck(0);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
}

void TestTiming::goingToSleepSavesAndHoldsOnlyWhileTiming()
{
    QList<double> saved;
    m_host->onSave = [&] {
        saved.append(task(Acme, 1)->time());
    };
    // Stopped: a sleep saves nothing, and nothing holds it up.
    m_sleep->sleep();
    QVERIFY(saved.isEmpty());
    QVERIFY(!m_sleep->holds);
    m_sleep->wake();
    start(Acme, 1);
    QVERIFY(m_sleep->holds);
    m_env->clock().advance(42);
    m_sleep->sleep();
    // Saved with the time up to the moment of the sleep.
    QCOMPARE(saved, QList<double>{72.0});
}

void TestTiming::timedTimeIsSavedAtOnce_data()
{
    QTest::addColumn<bool>("subtract");
    QTest::newRow("the timer stopped") << false;
    QTest::newRow("idle time subtracted while it runs") << true;
}

void TestTiming::timedTimeIsSavedAtOnce()
{
    QFETCH(bool, subtract);
    QList<double> saved;
    m_host->onSave = [&] {
        saved.append(task(Acme, 1)->time());
    };
    start(Acme, 1);
    if (!subtract) {
        for (int i = 0; i < 20; ++i) {
            tick(1);
        }
        m_engine->timerButtonAction();
        QCOMPARE(saved, QList<double>{50.0});
        return;
    }
    for (int i = 0; i < 400; ++i) {
        tick(1);
    }
    idleCheck(400);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(1);
    QCOMPARE(task(Acme, 1)->time(), 30.0);
    QCOMPARE(saved, QList<double>{30.0});
}

QTEST_MAIN(TestTiming)
#include "tst_timing.moc"
