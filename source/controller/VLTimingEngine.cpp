#include "VLTimingEngine.h"
#include "VLBuildFlavour.h"

#include "VLAlert.h"
#include "VLClock.h"
#include "VLDockIconRenderer.h"
#include "VLIdleSource.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLNotificationCenter.h"
#include "VLSettingsKeys.h"
#include "VLSleepWatcher.h"
#include "VLTask.h"
#include "VLTimerJournal.h"
#include "VLTrayIcon.h"
#include "VLUndoHistory.h"
#include "VLUserDefaults.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int kTickIntervalMs = 1000;
constexpr int kAnimationIntervalMs = 100;
constexpr int kIdleCheckIntervalMs = 2500;
constexpr int kAnimationFrames = 8;
} // namespace

VLTimingEngine::VLTimingEngine(VLJobs* jobs, VLTimingHost* host, QObject* parent)
    : QObject(parent)
    , m_jobs(jobs)
    , m_host(host)
{
    m_timer.setInterval(kTickIntervalMs);
    m_animationTimer.setInterval(kAnimationIntervalMs);
    m_idleTimer.setInterval(kIdleCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VLTimingEngine::updateTime);
    connect(&m_animationTimer, &QTimer::timeout, this, &VLTimingEngine::updateAnimation);
    connect(&m_idleTimer, &QTimer::timeout, this, &VLTimingEngine::idleTimerFired);
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLToggleTimerNotification, this,
            &VLTimingEngine::timerButtonAction);
    connect(m_jobs, &VLJobs::nodesAboutToBeRemoved, this, &VLTimingEngine::nodesAboutToBeRemoved);

    VLUserDefaultsController* settings = VLUserDefaultsController::sharedUserDefaultsController();
    settings->bind(VLSettingsKeys::path(VLSettingsKeys::maxIdleTime), this,
                   [this](const QVariant& value) { setMaxIdleTime(value.toInt()); });
    settings->bind(VLSettingsKeys::path(VLSettingsKeys::showBadge), this,
                   [this](const QVariant& value) { setShowBadge(value.toBool()); });
    settings->bind(VLSettingsKeys::path(VLSettingsKeys::showTimeStamp), this,
                   [this](const QVariant& value) { setShowTimeStamp(value.toBool()); });
    // Drawn once with both settings in, not once for each.
    m_drawsIcon = true;
    updateDockIcon();
}

VLTimingEngine::~VLTimingEngine() = default;

void VLTimingEngine::setIdleSource(std::unique_ptr<VLIdleSource> source)
{
    m_idleSource = std::move(source);
}

void VLTimingEngine::setSleepWatcher(std::unique_ptr<VLSleepWatcher> watcher)
{
    m_sleepWatcher = std::move(watcher);
    if (!m_sleepWatcher) {
        return;
    }
    connect(m_sleepWatcher.get(), &VLSleepWatcher::computerWillSleep, this, &VLTimingEngine::computerWillSleep);
    connect(m_sleepWatcher.get(), &VLSleepWatcher::computerDidWake, this, &VLTimingEngine::computerDidWake);
    connect(m_sleepWatcher.get(), &VLSleepWatcher::computerSlept, this, &VLTimingEngine::computerSlept);
    m_sleepWatcher->setHoldsSleep(m_timing);
}

void VLTimingEngine::setTrayIcon(std::unique_ptr<VLTrayIcon> tray)
{
    m_tray = std::move(tray);
    if (!m_tray) {
        return;
    }
    connect(m_tray.get(), &VLTrayIcon::toggleTimerRequested, this, &VLTimingEngine::timerButtonAction);
    updateDockIcon();
}

void VLTimingEngine::setIconWindow(QWidget* window)
{
    m_iconWindow = window;
}

// MARK: timing

void VLTimingEngine::timerButtonAction()
{
    if (m_timing) {
        stop();
        return;
    }
    VLJob* job = m_jobs->currentJob();
    if (!job || !m_jobs->isJobSelected() || job->taskCount() == 0) {
        // Nothing to time: silently nothing.
        m_host->redrawJobList();
        m_host->redrawTitleView();
        updateTimerButtonEnabled();
        return;
    }
    start(job);
}

void VLTimingEngine::start(VLJob* job)
{
    m_host->redrawJobList();
    m_timing = true;
    m_startSeconds = VLClock::elapsed();
    m_aCounter = 0;
    m_jobs->setActiveJobJob(job);
    if (m_timerJournal) {
        m_timerJournal->timerStarted(*job, job->taskAtIndex(job->selectedTask()), m_startSeconds);
    }
    resetIdleState();
    startTimers();
    if (m_sleepWatcher) {
        m_sleepWatcher->setHoldsSleep(true);
    }
    showTimerState();
}

void VLTimingEngine::stop()
{
    m_host->redrawJobList();
    m_timing = false;
    // Every timer stops, whatever state a sleep left them in, so that a later start never runs two of them.
    stopTimers();
    if (m_timerJournal) {
        m_timerJournal->timerStopped();
    }
    m_jobs->setActiveJobJob(nullptr);
    resetIdleState();
    if (m_sleepWatcher) {
        m_sleepWatcher->setHoldsSleep(false);
    }
    // Timed time is what the user bills: it reaches the disk as the timer stops, not with the next periodic save.
    // The quit saves right after its stop by itself.
    if (!m_terminating) {
        m_host->saveAllJobData();
    }
    showTimerState();
}

void VLTimingEngine::showTimerState()
{
    m_host->timerButtonImageChanged();
    m_host->redrawTitleView();
    updateTimerButtonEnabled();
    // The icon follows on the next turn, once the views have caught up with the new state.
    QTimer::singleShot(0, this, &VLTimingEngine::updateDockIcon);
}

void VLTimingEngine::startTimers()
{
    // Idempotent: a doubled wake or start never runs a second copy of a timer.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
    if (!m_animationTimer.isActive()) {
        m_animationTimer.start();
    }
    if (!m_idleTimer.isActive()) {
        m_idleTimer.start();
    }
}

void VLTimingEngine::stopTimers()
{
    m_timer.stop();
    m_animationTimer.stop();
    m_idleTimer.stop();
}

void VLTimingEngine::updateTime()
{
    VLJob* job = m_jobs->activeJob();
    if (!job) {
        return;
    }
    m_newSeconds = VLClock::elapsed();
    const double delta = m_newSeconds - m_startSeconds;
    m_startSeconds = m_newSeconds;
    // Looked up afresh at every tick: selecting another task of the timed job moves the time to it.
    VLTask* task = job->taskAtIndex(job->selectedTask());
    if (!task) {
        // The timed task is gone (deleted): nothing to add to; the timer keeps running.
        m_host->redrawTitleView();
        return;
    }
    {
        // Timed time is the timer's: no undo step, and no step takes it back.
        VLUndoHistory::Unrecorded timed(m_undoHistory);
        task->addSecondsToTime(delta);
    }
    if (m_timerJournal) {
        m_timerJournal->timerTicked(*job, *task, delta, m_newSeconds);
    }
    if (task != m_lastTickTask) {
        m_lastTickTask = task;
        m_addedToLastTickTask = 0.0;
    }
    m_addedToLastTickTask += delta;
    if (m_showWarning && task == m_idleTask) {
        m_idleTaskAdded += delta;
    }
    const int minutes = int((qint64(task->seconds()) / 60) % 60);
    if (minutes != m_lastMinutes) {
        updateDockIcon();
    }
    m_lastMinutes = minutes;
    m_host->redrawTitleView();
}

void VLTimingEngine::updateAnimation()
{
    m_aCounter = (m_aCounter + 1) % kAnimationFrames;
    m_host->timerButtonImageChanged();
}

QString VLTimingEngine::timerButtonImageName() const
{
    return m_timing ? QStringLiteral("stop%1").arg(m_aCounter + 1) : QStringLiteral("goButton");
}

void VLTimingEngine::updateTimerButtonEnabled()
{
    m_timerButtonEnabled = m_timing || m_host->hasSelectedTask();
    m_host->timerButtonEnabledChanged();
}

void VLTimingEngine::nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes)
{
    // No timer runs on a removed job.
    if (m_timing && m_jobs->activeJob() && m_jobs->activeJob()->isDescendantOfNodeInArray(nodes)) {
        timerButtonAction();
    }
}

// MARK: idle and sleep

qint64 VLTimingEngine::idleTime() const
{
    // Real seconds: the sources report milliseconds.
    return m_idleSource ? qint64(m_idleSource->idleMilliseconds() / 1000) : 0;
}

void VLTimingEngine::setMaxIdleTime(int minutes)
{
    m_maxIdleTime = std::clamp(minutes, 0, std::numeric_limits<int>::max() / 60) * 60;
}

void VLTimingEngine::resetIdleState()
{
    // Idle time from an earlier run is never offered against a later one.
    m_showWarning = false;
    m_currentIdleTime = 0;
    m_totalIdleTime = 0;
    m_sleepIdleTime = 0;
    m_startSleep.reset();
    m_wakeMoment.reset();
    m_idleTask = nullptr;
    m_idleTaskAdded = 0.0;
    m_lastTickTask = nullptr;
    m_addedToLastTickTask = 0.0;
}

void VLTimingEngine::idleTimerFired()
{
    // Timers fire inside the alert's own event loop: one alert at a time.
    if (m_idleAlertOpen || !m_timing) {
        return;
    }
    const quint64 reading = quint64(std::max<qint64>(0, idleTime()));
    m_currentIdleTime = reading + m_sleepIdleTime;
    if constexpr (kSecondBuild) {
        VLLog::write(QStringLiteral("currentIdleTime: %1").arg(m_currentIdleTime));
        VLLog::write(QStringLiteral("sleepIdleTime: %1").arg(m_sleepIdleTime));
    }
    if (m_wakeMoment && double(reading) < VLClock::elapsed() - *m_wakeMoment) {
        // Input since the wake: the sleep belongs to this idle period only, not to every later one.
        m_sleepIdleTime = 0;
        m_wakeMoment.reset();
    }
    if (!m_showWarning) {
        if (m_maxIdleTime <= 0 || m_currentIdleTime < quint64(m_maxIdleTime)) {
            return;
        }
        m_showWarning = true;
        m_totalIdleTime = m_currentIdleTime;
        // What may be taken back is what the timer added to this task since the user went away.
        m_idleTask = m_lastTickTask;
        m_idleTaskAdded = std::min(double(m_currentIdleTime), m_addedToLastTickTask);
        return;
    }
    if (m_currentIdleTime >= m_totalIdleTime) {
        m_totalIdleTime = m_currentIdleTime;
        return;
    }

    // The counter dropped: the user is back.
    m_sleepIdleTime = 0;
    m_wakeMoment.reset();
    const quint64 total = m_totalIdleTime;
    VLTask* idleTask = m_idleTask;
    const double added = m_idleTaskAdded;
    m_showWarning = false;
    m_idleTask = nullptr;
    m_idleTaskAdded = 0.0;

    m_idleAlertOpen = true;
    const int answer = VLAlert::run({VLAlert::Style::Warning,
                                     tr("Idle Warning"),
                                     tr("You've been idle for%1, would you like to subtract this time from the "
                                        "currently running timer?")
                                         .arg(idleText(total)),
                                     {tr("Subtract"), tr("Do Nothing")}});
    m_idleAlertOpen = false;
    if (answer != VLAlert::FirstButton) {
        return;
    }
    VLJob* job = m_jobs->activeJob();
    // Only the task timed while the user was away, while it is still part of the timed job, and never more than
    // the timer gave it.
    if (job && idleTask && job->indexOfTask(idleTask) >= 0) {
        const double subtracted = std::min(double(total), added);
        if (m_undoHistory) {
            m_undoHistory->subtractIdleTime(idleTask, subtracted);
        } else {
            idleTask->addSecondsToTime(-subtracted);
        }
        // As for a stop: the recorded time changed by the user's choice, and a crash must not bring it back.
        m_host->saveAllJobData();
    }
}

QString VLTimingEngine::idleText(quint64 seconds)
{
    const quint64 h = seconds / 3600;
    const quint64 m = (seconds / 60) % 60;
    const quint64 s = seconds % 60;
    QString text;
    if (h > 1) {
        text = tr(" %1 hours").arg(h);
    } else if (h == 1) {
        text += tr(" 1 hour");
    }
    // " and" joins the minutes to a seconds part only.
    const QString joiner = s > 0 ? tr(" and") : QString();
    if (m > 1) {
        text = text + tr(" %1 minutes").arg(m) + joiner;
    } else if (m == 1) {
        text += tr(" 1 minute") + joiner;
    }
    if (s > 1) {
        text += tr(" %1 seconds").arg(s);
    } else if (s == 1) {
        text += tr(" 1 second");
    }
    return text;
}

void VLTimingEngine::computerWillSleep()
{
    if (!m_timing || !m_timer.isActive()) {
        return;
    }
    // Up to this moment, and on disk, so that a battery that dies in sleep loses nothing.
    updateTime();
    m_timer.stop();
    m_idleTimer.stop();
    m_startSleep = VLClock::elapsed();
    // On the disk before the sleep watcher lets the computer go.
    m_host->saveAllJobDataAndWait();
}

void VLTimingEngine::computerDidWake()
{
    if (!m_timing || !m_startSleep) {
        // A wake with no recorded sleep (a doubled notice, a failed suspend) changes nothing.
        return;
    }
    const double slept = std::max(0.0, VLClock::elapsed() - *m_startSleep);
    m_sleepIdleTime = quint64(std::llround(slept));
    if constexpr (kSecondBuild) {
        VLLog::write(QStringLiteral("set sleep time to %1").arg(m_sleepIdleTime));
    }
    m_startSleep.reset();
    m_wakeMoment = VLClock::elapsed();
    // The accounting point stayed where the sleep began: this tick adds the whole sleep at once, so that a stop or
    // a quit before the next one keeps it.
    updateTime();
    startTimers();
}

void VLTimingEngine::computerSlept(double seconds)
{
    if (!m_timing || !(seconds > 0.0)) {
        return;
    }
    m_sleepIdleTime = quint64(std::llround(seconds));
    if constexpr (kSecondBuild) {
        VLLog::write(QStringLiteral("set sleep time to %1").arg(m_sleepIdleTime));
    }
    m_wakeMoment = VLClock::elapsed();
    // As at an announced wake: the sleep is in the task before anything can stop the timer.
    updateTime();
}

// MARK: icon

void VLTimingEngine::setShowBadge(bool show)
{
    m_showBadge = show;
    updateDockIcon();
}

void VLTimingEngine::setShowTimeStamp(bool show)
{
    m_showTimeStamp = show;
    updateDockIcon();
}

void VLTimingEngine::updateDockIcon()
{
    // A window that is not up yet shows the icon drawn once it is: what the start selects before then would only be
    // drawn again.
    if (!m_drawsIcon || (m_iconWindow && !m_iconWindow->isVisible() && !m_tray)) {
        return;
    }
    VLDockIconRenderer::Input input;
    input.timing = m_timing;
    input.showBadge = m_showBadge;
    input.showTimeStamp = m_showTimeStamp;
    input.devicePixelRatio = m_iconWindow ? m_iconWindow->devicePixelRatioF() : 1.0;
    const VLJob* job = m_jobs->activeJob();
    const VLTask* task = m_timing && job ? job->taskAtIndex(job->selectedTask()) : nullptr;
    if (task) {
        input.seconds = std::trunc(task->seconds());
    }
    const QImage icon = VLDockIconRenderer::render(input);
    VLTrayIcon::applyDockIcon(VLDockIconRenderer::renderIcon(input), icon, m_iconWindow, m_tray.get());
    if (m_tray) {
        m_tray->setTimerRunning(m_timing);
        if (task) {
            m_tray->setToolTipText(job->displayName(), task->VL_TASK_DESCRIPTION(),
                                   VLDockIconRenderer::badgeText(*input.seconds));
        } else {
            m_tray->setToolTipText(QString(), QString(), QString());
        }
    }
    Q_EMIT dockIconChanged(icon);
}
