#include "VLTimerJournal.h"

#include "VLClock.h"
#include "VLDurableFile.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLLog.h"
#include "VLTask.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A journal is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxFileSize = 256 * 1024;

// The file holds each time as it was; the tolerance only absorbs the last bit of a decimal round trip.
bool sameTime(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

QList<int> indexPath(const VLJobViewItem& node)
{
    QList<int> path;
    for (const VLJobViewItem* item = &node; item->parent(); item = item->parent()) {
        path.prepend(item->indexInParent());
    }
    return path;
}

VLJob* jobAtPath(VLJobGroup& root, const QList<int>& path)
{
    VLJobViewItem* node = &root;
    for (const int index : path) {
        VLJobGroup* group = node->asGroup();
        node = group ? group->childAtIndex(index) : nullptr;
        if (!node) {
            return nullptr;
        }
    }
    return node->asJob();
}

// Every job of the tree, without recursion: a tree read from a file may be deep.
std::vector<VLJob*> allJobs(VLJobGroup& root)
{
    std::vector<VLJob*> jobs;
    std::vector<VLJobGroup*> groups{&root};
    while (!groups.empty()) {
        VLJobGroup* group = groups.back();
        groups.pop_back();
        for (const auto& child : group->childItems()) {
            if (VLJobGroup* inner = child->asGroup()) {
                groups.push_back(inner);
            } else if (VLJob* job = child->asJob()) {
                jobs.push_back(job);
            }
        }
    }
    return jobs;
}

QString taskName(const QString& job, const QString& task)
{
    return QStringLiteral("%1 – %2").arg(job, task);
}
} // namespace

QString VLTimerJournal::currentBootId()
{
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(128).trimmed()) : QString();
    }();
    return id;
}

VLTimerJournal::VLTimerJournal(std::function<void()> saveTree, QString bootId)
    : m_saveTree(std::move(saveTree))
    , m_bootId(std::move(bootId))
{}

VLTimerJournal::~VLTimerJournal() = default;

void VLTimerJournal::setFolder(const std::optional<QString>& folder)
{
    m_folder = folder;
}

QString VLTimerJournal::path() const
{
    return m_folder ? QDir(*m_folder).filePath(fileName()) : QString();
}

// MARK: the running timer

VLTimerJournal::Point VLTimerJournal::pointAt(double time, double elapsed) const
{
    // The wall clock of a past reading: now, less the boot time gone since.
    const double behind = VLClock::elapsed() - elapsed;
    return {time, elapsed, VLClock::now().toMSecsSinceEpoch() - qint64(std::llround(behind * 1000.0))};
}

bool VLTimerJournal::taskStillInJob() const
{
    return m_job && m_task && m_job->indexOfTask(m_task) >= 0;
}

void VLTimerJournal::forgetRun()
{
    m_record.reset();
    m_endPoint.reset();
    m_taskGoneAtSave = false;
    // Answers still to come for saves of this run change nothing now.
    m_saves.clear();
}

void VLTimerJournal::begin(const VLJob& job, const VLTask& task, Point from, bool fromSave)
{
    Record record;
    record.bootId = m_bootId;
    record.running = true;
    record.start = from;
    record.saved = from;
    record.savedIsStart = !fromSave;
    record.last = from;
    m_record = std::move(record);
    m_job = &job;
    m_task = &task;
    m_endPoint.reset();
    m_taskGoneAtSave = false;
    m_saves.clear();
    m_writeFailureLogged = false;
    write(true);
}

bool VLTimerJournal::saveBeforeNewRun()
{
    if (!m_record) {
        return false;
    }
    if (m_endPoint && m_endPoint->elapsed <= m_record->saved.elapsed) {
        // Nothing was timed after the point the file holds: nothing to keep.
        forgetRun();
        return false;
    }
    const QString name = taskName(m_record->jobName, m_record->taskDescription);
    m_saveSucceeded = false;
    if (m_saveTree) {
        m_saveTree();
    }
    if (!m_saveSucceeded) {
        VLLog::write(QStringLiteral("The time timed on \"%1\" could not be saved before the timer went on; until a "
                                    "save succeeds, a crash loses it")
                         .arg(name));
        forgetRun();
        return false;
    }
    // The save removed the journal of the run.
    return true;
}

void VLTimerJournal::timerStarted(const VLJob& job, const VLTask* task, double accountedUntil)
{
    if (!m_folder) {
        return;
    }
    if (m_running) {
        timerStopped();
    }
    // A stopped run whose time is not in the file yet is saved before the journal speaks for this one.
    const bool saved = saveBeforeNewRun();
    m_running = true;
    m_job = &job;
    m_task = nullptr;
    m_lastTick = accountedUntil;
    if (task) {
        begin(job, *task, pointAt(task->time(), accountedUntil), saved);
    }
}

void VLTimerJournal::recordTick(const VLJob& job, const VLTask& task, double added, double accountedUntil)
{
    if (!m_folder || !m_running) {
        return;
    }
    if (&task == m_task && m_record && !m_taskGoneAtSave) {
        m_lastTick = accountedUntil;
        m_record->last = pointAt(task.time(), accountedUntil);
        write(false);
        return;
    }
    // Another task than the journal's (or the first one the run has): the run so far goes to the file before a
    // journal of this task takes its place.
    if (m_record) {
        if (taskStillInJob()) {
            m_record->last = pointAt(m_task->time(), m_lastTick);
        }
        m_record->running = false;
        m_endPoint = m_record->last;
    }
    m_running = false;
    const bool saved = saveBeforeNewRun();
    m_running = true;
    m_lastTick = accountedUntil;
    if (saved) {
        // The save came after this tick's addition: the file holds the task's time as it is now.
        begin(job, task, pointAt(task.time(), accountedUntil), true);
    } else {
        begin(job, task, pointAt(std::max(0.0, task.time() - added), accountedUntil - added), false);
    }
}

void VLTimerJournal::timerStopped()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    if (m_record) {
        if (taskStillInJob()) {
            m_record->last = pointAt(m_task->time(), m_lastTick);
        }
        m_record->running = false;
        m_endPoint = m_record->last;
        write(false);
    }
    m_job = nullptr;
    m_task = nullptr;
}

quint64 VLTimerJournal::willSave()
{
    const quint64 number = ++m_lastSave;
    if (!m_folder || !m_record) {
        return number;
    }
    Save save{number, std::nullopt, false, false};
    if (m_running) {
        if (!taskStillInJob()) {
            // The save takes the task out of the file: the run's time has nowhere to go.
            m_taskGoneAtSave = true;
            save.dropsTask = true;
            m_saves.push_back(save);
            return number;
        }
        save.point = pointAt(m_task->time(), m_lastTick);
    } else if (m_endPoint) {
        save.point = *m_endPoint;
        save.endsRun = true;
    } else {
        return number;
    }
    const Point point = *save.point;
    m_saves.push_back(save);
    std::vector<Point>& pending = m_record->pending;
    if (!pending.empty() && pending.back().elapsed == point.elapsed && pending.back().time == point.time) {
        return number;
    }
    pending.push_back(point);
    if (m_running) {
        m_record->last = point;
    }
    // Were this write lost, an older journal would not know the save and could offer its time again.
    write(true);
    return number;
}

void VLTimerJournal::didSave(quint64 save, bool saved)
{
    if (save == m_lastSave) {
        m_saveSucceeded = saved;
    }
    const auto answered =
        std::find_if(m_saves.begin(), m_saves.end(), [save](const Save& each) { return each.number == save; });
    if (!m_folder || !m_record || answered == m_saves.end()) {
        // Not a save of this run, or one that a later written save already answered for.
        return;
    }
    const Save done = *answered;
    if (saved) {
        // Saves are written in order: the file holds this one, not any asked for before it.
        m_saves.erase(m_saves.begin(), answered + 1);
    } else {
        m_saves.erase(answered);
    }
    // What the file may still come to hold: the points of the saves that remain.
    std::vector<Point>& pending = m_record->pending;
    pending.clear();
    for (const Save& each : m_saves) {
        if (each.point && (pending.empty() || pending.back().elapsed != each.point->elapsed ||
                           pending.back().time != each.point->time)) {
            pending.push_back(*each.point);
        }
    }
    m_taskGoneAtSave = std::any_of(m_saves.begin(), m_saves.end(), [](const Save& each) { return each.dropsTask; });
    if (!saved) {
        return;
    }
    if (done.endsRun || done.dropsTask) {
        remove();
        if (m_running) {
            m_task = nullptr;
        }
        forgetRun();
        return;
    }
    if (done.point) {
        m_record->saved = *done.point;
        m_record->savedIsStart = false;
    }
}

bool VLTimerJournal::write(bool mustNotGoStale)
{
    if (!m_folder || !m_record) {
        return false;
    }
    Record& record = *m_record;
    if (m_job && m_task) {
        if (const int index = m_job->indexOfTask(m_task); index >= 0) {
            record.jobPath = indexPath(*m_job);
            record.taskIndex = index;
            record.jobName = m_job->displayName();
            record.taskDescription = m_task->VL_TASK_DESCRIPTION();
        }
    }
    m_lastWrite = m_lastTick;
    const QString file = path();
    QString error;
    if (!VLDurableFile::writeAtomically(file, encode(record), &error)) {
        if (!m_writeFailureLogged) {
            m_writeFailureLogged = true;
            VLLog::write(QStringLiteral("Unable to write the timer journal \"%1\" (%2)").arg(file, error));
        }
        if (mustNotGoStale) {
            QFile::remove(file);
        }
        return false;
    }
    VLDurableFile::syncFolder(*m_folder);
    return true;
}

void VLTimerJournal::remove()
{
    if (m_folder && QFile::remove(path())) {
        VLDurableFile::syncFolder(*m_folder);
    }
}

// MARK: the next start

void VLTimerJournal::removeWriteLeftovers() const
{
    // A kill between the link of a finished temporary file and its rename leaves it under the name plus six letters.
    static const QRegularExpression leftover(QStringLiteral("^jobData\\.twk\\.timer\\.[A-Za-z]{6}$"));
    const QDir dir(*m_folder);
    bool removed = false;
    for (const QString& name : dir.entryList({fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
        if (leftover.match(name).hasMatch() && QFile::remove(dir.filePath(name))) {
            removed = true;
        }
    }
    if (removed) {
        VLDurableFile::syncFolder(*m_folder);
    }
}

const VLTimerJournal::Point* VLTimerJournal::pendingHolding(const Record& record, double time)
{
    for (auto point = record.pending.crbegin(); point != record.pending.crend(); ++point) {
        if (sameTime(time, point->time)) {
            return &*point;
        }
    }
    return nullptr;
}

VLTimerJournal::Left VLTimerJournal::leftOffer(VLJobGroup& root, Offer* offer)
{
    m_left.reset();
    if (!m_folder) {
        return Left::None;
    }
    removeWriteLeftovers();
    const QString file = path();
    QFile journal(file);
    if (!journal.exists()) {
        return Left::None;
    }
    std::optional<Record> read;
    if (journal.open(QIODevice::ReadOnly) && journal.size() <= kMaxFileSize) {
        read = decode(journal.read(kMaxFileSize));
    }
    journal.close();
    if (!read) {
        VLLog::write(QStringLiteral("The timer journal \"%1\" could not be read; it is removed").arg(file));
        remove();
        return Left::Unreadable;
    }
    const Record& record = *read;
    const QString name = taskName(record.jobName, record.taskDescription);

    // The task at its path, else the one task anywhere with the same fingerprint.
    VLJob* job = jobAtPath(root, record.jobPath);
    VLTask* task = job && job->displayName() == record.jobName ? job->taskAtIndex(record.taskIndex) : nullptr;
    if (!task || task->VL_TASK_DESCRIPTION() != record.taskDescription) {
        job = nullptr;
        task = nullptr;
        int found = 0;
        for (VLJob* candidate : allJobs(root)) {
            if (candidate->displayName() != record.jobName) {
                continue;
            }
            for (const auto& each : candidate->tasks()) {
                if (each->VL_TASK_DESCRIPTION() == record.taskDescription &&
                    (sameTime(each->time(), record.saved.time) || pendingHolding(record, each->time()))) {
                    ++found;
                    job = candidate;
                    task = each.get();
                }
            }
        }
        if (found != 1) {
            VLLog::write(QStringLiteral("The timer journal \"%1\" names a task the job data does not hold (\"%2\"); "
                                        "its time is not offered")
                             .arg(file, name));
            remove();
            return Left::Mismatch;
        }
    }

    // The point of the run the file holds: a save in progress that completed (the newest that fits, which offers the
    // least), else the last save (or the start).
    const double held = task->time();
    const Point* from = pendingHolding(record, held);
    if (!from && (record.savedIsStart || sameTime(held, record.saved.time))) {
        from = &record.saved;
    }
    if (!from) {
        VLLog::write(QStringLiteral("The job data holds another time for \"%1\" than the timer journal \"%2\" "
                                    "knows; its time is not offered")
                         .arg(name, file));
        remove();
        return Left::Mismatch;
    }
    // Both instants lie in the boot that wrote them, so their boot-time span holds after a restart too; after one,
    // the wall clock is what the user can check, and it never gives more than the boot-time clock measured.
    const bool restarted = m_bootId.isEmpty() || record.bootId != m_bootId;
    const double bootSpan = record.last.elapsed - from->elapsed;
    const double seconds =
        restarted ? std::min(double(record.last.wallMs - from->wallMs) / 1000.0, bootSpan) : bootSpan;
    if (!(seconds >= 1.0)) {
        remove();
        return Left::NothingToAdd;
    }
    m_left = record;
    m_leftFrom = *from;
    m_leftFromSave = from != &record.saved || !record.savedIsStart;
    if (offer) {
        offer->job = job;
        offer->task = task;
        offer->seconds = seconds;
        offer->until = QDateTime::fromMSecsSinceEpoch(record.last.wallMs, Qt::UTC);
        offer->afterRestart = restarted;
    }
    return Left::Offered;
}

void VLTimerJournal::acceptOffer(const Offer& offer)
{
    if (!m_left || !offer.job || !offer.task) {
        return;
    }
    Record record = *m_left;
    m_left.reset();
    record.running = false;
    record.saved = m_leftFrom;
    record.savedIsStart = !m_leftFromSave;
    // The file after the save that adds the time: found there, the journal offers nothing more.
    record.pending = {Point{offer.task->time() + offer.seconds, record.last.elapsed, record.last.wallMs}};
    record.jobPath = indexPath(*offer.job);
    record.taskIndex = offer.job->indexOfTask(offer.task);
    m_running = false;
    m_job = nullptr;
    m_task = nullptr;
    m_record = std::move(record);
    m_endPoint = m_record->pending.back();
    m_saves.clear();
    write(true);
}

void VLTimerJournal::discardLeftJournal()
{
    if (m_left) {
        m_left.reset();
        remove();
    }
}
