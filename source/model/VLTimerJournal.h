#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class VLJob;
class VLJobGroup;
class VLTask;

// The journal of a running timer: a small file beside the job data file, "jobData.twk.timer" (readable by the user
// only), from which the next start can offer the time a run had timed when the process ended before saving it (a
// kill, a lost display, a power cut).
//
// It names the timed job and task by their index path in the tree and by a fingerprint that survives a reorder (the
// job's name, the task's description and the task's time at the last save), the boot id, and points of the run, each
// a task time with the boot-time and wall-clock instant it was accounted up to: the start, the last save (the start
// until one succeeds), a save in progress, and the last write. It is written at the start, by a tick at most every
// 10 s of the boot-time clock, before each save and when the timer stops; every write goes to a temporary file that
// is synced and renamed over the old one, and the folder is synced. Once the run has stopped and a save succeeded it
// is removed. A run whose task changes (another task of the timed job, or the task deleted) is saved and a new
// journal begins for the new task.
//
// The running side is driven by the timer's owner: `timerStarted`, `timerTicked` (after the tick added its time),
// `timerStopped`, and around every save of the job data `willSave` and `didSave`. Without a folder it does nothing.
// The next start asks `leftOffer` after the job data loaded, and answers with `acceptOffer` or `discardLeftJournal`.
class VLTimerJournal
{
public:
    static QString fileName() { return QStringLiteral("jobData.twk.timer"); }
    // The running kernel's boot id (/proc/sys/kernel/random/boot_id), empty where there is none.
    static QString currentBootId();
    // At most this many seconds of the boot-time clock between two writes of a running timer.
    static constexpr double kWriteInterval = 10.0;

    // `saveTree` saves the job data through the usual path (which calls `willSave` and `didSave`); the journal asks
    // for it when a run whose time is not yet in the file must make way for another.
    explicit VLTimerJournal(std::function<void()> saveTree = {}, QString bootId = currentBootId());
    ~VLTimerJournal();
    VLTimerJournal(const VLTimerJournal&) = delete;
    VLTimerJournal& operator=(const VLTimerJournal&) = delete;

    // The folder of the job data file; without one nothing is written or read.
    void setFolder(const std::optional<QString>& folder);
    QString path() const;

    // The timer started on `job` (the active job), timing `task` (nullptr when it has none at its selected index),
    // with time accounted up to the boot-time reading `accountedUntil`. `job` must stay valid until `timerStopped`.
    void timerStarted(const VLJob& job, const VLTask* task, double accountedUntil);
    // A tick added `added` seconds to `task` of the active job, accounting up to `accountedUntil`. Writes when the
    // last write is `kWriteInterval` old; otherwise it only notes the reading.
    void timerTicked(const VLJob& job, const VLTask& task, double added, double accountedUntil)
    {
        if (&task == m_task && m_running) {
            m_lastTick = accountedUntil;
            if (accountedUntil - m_lastWrite < kWriteInterval) {
                return;
            }
        }
        recordTick(job, task, added, accountedUntil);
    }
    void timerStopped();
    // Around every save of the job data: the journal notes what the file is about to hold before, and answers the
    // save's number; once that save is on the disk it knows the time is in the file (and removes itself after a
    // stopped run). Saves may be written after later ones were asked for, and their answers come later, in the order
    // they were written: until its answer, the journal counts a save's time as perhaps in the file, never as in it. A
    // save that was not written (it failed, or a later one took its place) is answered `saved` false.
    quint64 willSave();
    void didSave(quint64 save, bool saved);
    // The answer to the latest save asked for, for a caller that waits for each save.
    void didSave(bool saved) { didSave(m_lastSave, saved); }

    // What a journal left by an earlier process offers, against `root`, the tree just loaded from the job data file.
    struct Offer
    {
        VLJob* job = nullptr;
        VLTask* task = nullptr;
        // The time the run timed after the point the file holds, up to the journal's last write.
        double seconds = 0.0;
        // The wall-clock moment of the last write.
        QDateTime until;
        // The computer restarted since: the time was measured on the wall clock.
        bool afterRestart = false;
    };
    enum class Left
    {
        None,         // no journal was left
        NothingToAdd, // the file holds its time (less than a second is not offered)
        Mismatch,     // the tree no longer holds the task, or holds a time for it the journal never knew
        Unreadable,   // not a journal this program can read
        Offered       // `offer` holds the time to offer
    };
    // Reads a journal left in the folder. Every outcome but Offered removes it, with one log line for a mismatch
    // and an unreadable journal. Also removes the temporary files of writes a kill interrupted.
    Left leftOffer(VLJobGroup& root, Offer* offer);
    // The time is to be added: the journal records first that the file is about to hold it, so that neither a
    // crash before the save nor one after it offers it again. Call it before adding the time; the caller then adds
    // it and saves, and the save removes the journal.
    void acceptOffer(const Offer& offer);
    void discardLeftJournal();

private:
    struct Point
    {
        double time = 0.0;    // the task's time
        double elapsed = 0.0; // boot-time reading it was accounted up to
        qint64 wallMs = 0;    // the wall clock then, ms since 1970 UTC
    };
    struct Record
    {
        QString bootId;
        QList<int> jobPath;
        int taskIndex = -1;
        QString jobName;
        QString taskDescription;
        bool running = false;
        Point start;
        Point saved;
        // The saved point is the start: the file may hold another time for the task (an edit not yet saved).
        bool savedIsStart = true;
        // The points saves in progress are to write, oldest first: the file may hold any of them.
        std::vector<Point> pending;
        Point last;
    };
    // A save asked for and not yet answered, and what it writes for the run.
    struct Save
    {
        quint64 number = 0;
        std::optional<Point> point;
        // Asked for after the run stopped: once written, the run's time is all in the file.
        bool endsRun = false;
        // Asked for once the timed task had left the job: it takes the task out of the file.
        bool dropsTask = false;
    };

    void recordTick(const VLJob& job, const VLTask& task, double added, double accountedUntil);
    void begin(const VLJob& job, const VLTask& task, Point from, bool fromSave);
    bool taskStillInJob() const;
    Point pointAt(double time, double elapsed) const;
    bool write(bool mustNotGoStale);
    void remove();
    bool saveBeforeNewRun();
    void forgetRun();
    void removeWriteLeftovers() const;
    static QByteArray encode(const Record& record);
    static std::optional<Record> decode(const QByteArray& bytes);
    // The newest point of a save in progress at which the task's time is `time`, or nullptr.
    static const Point* pendingHolding(const Record& record, double time);

    std::function<void()> m_saveTree;
    QString m_bootId;
    std::optional<QString> m_folder;

    // The run being journalled, or the stopped one whose time is not yet saved.
    std::optional<Record> m_record;
    // While running: the active job and the timed task, compared by address (never read once it left the job).
    const VLJob* m_job = nullptr;
    const VLTask* m_task = nullptr;
    bool m_running = false;
    double m_lastTick = 0.0;
    double m_lastWrite = 0.0;
    // What the save in progress (or the next one, after a stop) is taken to write for the task.
    std::optional<Point> m_endPoint;
    // The timed task left the job before a save: that save removes the journal, and the next tick begins anew.
    bool m_taskGoneAtSave = false;
    // The saves of this run asked for and not yet answered, in the order asked.
    std::vector<Save> m_saves;
    quint64 m_lastSave = 0;
    bool m_saveSucceeded = false;
    bool m_writeFailureLogged = false;

    // The journal an earlier process left, while its offer is asked, and the point of it that the file holds.
    std::optional<Record> m_left;
    Point m_leftFrom;
    bool m_leftFromSave = false;
};
