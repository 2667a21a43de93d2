#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QWidget;
class VLIdleSource;
class VLJob;
class VLJobViewItem;
class VLJobs;
class VLSleepWatcher;
class VLTask;
class VLTimerJournal;
class VLTrayIcon;
class VLUndoHistory;

// What the timing engine asks of the application around it: whether the task list has a selection, a save, and the
// redraws of the views that show the timer. The application controller implements it; tests hand in a fake.
class VLTimingHost
{
public:
    virtual ~VLTimingHost() = default;
    // Whether the task list has a selected task: with one (or while timing) the timer button is enabled.
    virtual bool hasSelectedTask() const = 0;
    // Timed time changed by a stop or a subtraction of idle time: it goes to the disk now (the write may finish
    // after the call).
    virtual void saveAllJobData() = 0;
    // The same, answering once it is on the disk: before a sleep.
    virtual void saveAllJobDataAndWait() { saveAllJobData(); }
    // The title box shows the timed task's time and its job's total.
    virtual void redrawTitleView() = 0;
    // The job list marks the timed job.
    virtual void redrawJobList() = 0;
    // The timer button shows `timerButtonImageName`, and is enabled as `isTimerButtonEnabled` says.
    virtual void timerButtonImageChanged() = 0;
    virtual void timerButtonEnabledChanged() = 0;
};

// The timer, the idle and sleep watch, and the application icon. One timer in the whole application: it adds the
// time that passes to the selected task of the job that was current when it started (the active job). Durations are
// read on the boot-time clock (VLClock), which never steps and counts a sleep, so neither a clock change nor a
// suspend distorts what is recorded.
//
// It needs the job tree, the clock, the idle source, the sleep watcher and the tray, and asks the rest through its
// host. The timer starts in `start`, adds time in `updateTime` (every second, and at a sleep and a wake) and ends in
// `stop`: every change of the timed time passes through those three. Toggled by VLToggleTimerNotification and the
// tray; the "maxIdleTime", "showBadge" and "showTimeStamp" settings apply as they change.
class VLTimingEngine : public QObject
{
    Q_OBJECT

public:
    // `jobs` and `host` outlive the engine.
    VLTimingEngine(VLJobs* jobs, VLTimingHost* host, QObject* parent = nullptr);
    ~VLTimingEngine() override;

    // Desktop services, handed in by the program (tests hand in fakes). Without an idle source the idle time is 0;
    // without a sleep watcher sleeps go unnoticed (the first tick after a wake still adds the whole sleep).
    void setIdleSource(std::unique_ptr<VLIdleSource> source);
    void setSleepWatcher(std::unique_ptr<VLSleepWatcher> watcher);
    // The tray icon, where the desktop has a tray: it shows the drawn icon and toggles the timer.
    void setTrayIcon(std::unique_ptr<VLTrayIcon> tray);
    VLTrayIcon* trayIcon() const { return m_tray.get(); }
    // The window that shows the application icon, drawn for its pixel ratio; none draws at ratio 1.
    void setIconWindow(QWidget* window);
    // The running timer's journal, told of every start, tick and stop; it outlives the engine. None keeps no journal.
    void setTimerJournal(VLTimerJournal* journal) { m_timerJournal = journal; }
    // The history of edits (it outlives the engine; none: nothing is recorded): the time the timer adds is no step
    // of it, subtracted idle time is.
    void setUndoHistory(VLUndoHistory* history) { m_undoHistory = history; }

    // Starts the timer (when a job with tasks is selected; silently nothing otherwise) or stops it. A stop saves.
    void timerButtonAction();
    // From now on a stop leaves its save to the quit, which saves right after it.
    void setTerminating() { m_terminating = true; }
    bool isTiming() const { return m_timing; }
    // The accounting tick (every second): adds the time since the previous tick to the timed task.
    void updateTime();
    // The running button's next frame (every 0.1 s).
    void updateAnimation();
    void updateTimerButtonEnabled();
    bool isTimerButtonEnabled() const { return m_timerButtonEnabled; }
    // The picture the timer button shows: "goButton", or "stop1" to "stop8" while running.
    QString timerButtonImageName() const;
    const QTimer& tickTimer() const { return m_timer; }
    const QTimer& animationTimer() const { return m_animationTimer; }
    const QTimer& idleTimer() const { return m_idleTimer; }

    // Idle and sleep. While timing, the idle check (every 2.5 s) watches how long the user has been away, sleep
    // included; once that reached the limit and the user is back, it offers to subtract it.
    //
    // Seconds since the last user input, from the idle source.
    qint64 idleTime() const;
    void idleTimerFired();
    void computerWillSleep();
    void computerDidWake();
    // A sleep seen only after the wake (no announcement), of that length.
    void computerSlept(double seconds);
    // The idle limit in seconds (the setting holds minutes; 0 turns the warning off).
    int maxIdleTime() const { return m_maxIdleTime; }
    void setMaxIdleTime(int minutes);
    bool isIdleWarningPending() const { return m_showWarning; }
    quint64 totalIdleTime() const { return m_totalIdleTime; }
    quint64 sleepIdleTime() const { return m_sleepIdleTime; }
    // " 1 hour 5 minutes and 30 seconds": the idle time as the alert words it, with its leading space.
    static QString idleText(quint64 seconds);

    // The application icon: plain, or while timing with the badge and the running time as the settings ask.
    void updateDockIcon();
    bool showBadge() const { return m_showBadge; }
    void setShowBadge(bool show);
    bool showTimeStamp() const { return m_showTimeStamp; }
    void setShowTimeStamp(bool show);

Q_SIGNALS:
    // The application icon was drawn afresh (plain or with the badge), and set on the window and the tray.
    void dockIconChanged(const QImage& icon);

private:
    void start(VLJob* job);
    void stop();
    // The button, the title and the icon after a start or a stop.
    void showTimerState();
    void startTimers();
    void stopTimers();
    void resetIdleState();
    void nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes);

    VLJobs* m_jobs;
    VLTimingHost* m_host;
    std::unique_ptr<VLIdleSource> m_idleSource;
    std::unique_ptr<VLSleepWatcher> m_sleepWatcher;
    std::unique_ptr<VLTrayIcon> m_tray;
    QPointer<QWidget> m_iconWindow;
    bool m_drawsIcon = false; // from the end of construction
    VLTimerJournal* m_timerJournal = nullptr;
    VLUndoHistory* m_undoHistory = nullptr;
    bool m_terminating = false;

    // Timing.
    bool m_timing = false;
    QTimer m_timer;
    QTimer m_animationTimer;
    QTimer m_idleTimer;
    double m_startSeconds = 0.0; // boot-time reading up to which time has been added
    double m_newSeconds = 0.0;
    int m_lastMinutes = 0;
    int m_aCounter = 0;
    bool m_timerButtonEnabled = false;
    // The task the latest tick added to, and how much the ticks added to it in a row.
    VLTask* m_lastTickTask = nullptr;
    double m_addedToLastTickTask = 0.0;

    // Idle.
    int m_maxIdleTime = 0;
    bool m_showWarning = false;
    quint64 m_currentIdleTime = 0;
    quint64 m_totalIdleTime = 0;
    quint64 m_sleepIdleTime = 0;
    std::optional<double> m_startSleep; // boot-time reading when the computer went to sleep
    std::optional<double> m_wakeMoment; // boot-time reading of the latest wake, until the first input after it
    // The task timed when the warning began, and what the ticks added to it since the idle period began: the most
    // that "Subtract" may take back.
    VLTask* m_idleTask = nullptr;
    double m_idleTaskAdded = 0.0;
    bool m_idleAlertOpen = false;

    // Icon.
    bool m_showBadge = true;
    bool m_showTimeStamp = true;
};
