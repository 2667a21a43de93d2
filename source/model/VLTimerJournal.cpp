#include "VLTimerJournal.h"

#include "VLClock.h"
#include "VLDurableFile.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLLog.h"
#include "VLTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace {
constexpr int kFormat = 1;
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

void VLTimerJournal::willSave()
{
    if (!m_folder || !m_record) {
        return;
    }
    Point point;
    if (m_running) {
        if (!taskStillInJob()) {
            // The save takes the task out of the file: the run's time has nowhere to go.
            m_taskGoneAtSave = true;
            return;
        }
        point = pointAt(m_task->time(), m_lastTick);
    } else if (m_endPoint) {
        point = *m_endPoint;
    } else {
        return;
    }
    const std::optional<Point>& pending = m_record->pending;
    if (pending && pending->elapsed == point.elapsed && pending->time == point.time) {
        return;
    }
    m_record->pending = point;
    if (m_running) {
        m_record->last = point;
    }
    // Were this write lost, an older journal would not know the save and could offer its time again.
    write(true);
}

void VLTimerJournal::didSave(bool saved)
{
    m_saveSucceeded = saved;
    if (!m_folder || !m_record) {
        return;
    }
    if (!saved) {
        m_record->pending.reset();
        m_taskGoneAtSave = false;
        return;
    }
    if (!m_running || m_taskGoneAtSave) {
        remove();
        if (m_running) {
            m_task = nullptr;
        }
        forgetRun();
        return;
    }
    if (m_record->pending) {
        m_record->saved = *m_record->pending;
        m_record->savedIsStart = false;
        m_record->pending.reset();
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

// MARK: the file

QByteArray VLTimerJournal::encode(const Record& record)
{
    const auto point = [](const Point& p) {
        return QJsonObject{{QStringLiteral("time"), p.time},
                           {QStringLiteral("elapsed"), p.elapsed},
                           {QStringLiteral("wall"), double(p.wallMs)}};
    };
    QJsonArray jobPath;
    for (const int index : record.jobPath) {
        jobPath.append(index);
    }
    QJsonObject object{{QStringLiteral("format"), kFormat},
                       {QStringLiteral("bootId"), record.bootId},
                       {QStringLiteral("jobPath"), jobPath},
                       {QStringLiteral("taskIndex"), record.taskIndex},
                       {QStringLiteral("jobName"), record.jobName},
                       {QStringLiteral("taskDescription"), record.taskDescription},
                       {QStringLiteral("running"), record.running},
                       {QStringLiteral("start"), point(record.start)},
                       {QStringLiteral("saved"), point(record.saved)},
                       {QStringLiteral("savedIsStart"), record.savedIsStart},
                       {QStringLiteral("last"), point(record.last)}};
    if (record.pending) {
        object.insert(QStringLiteral("pending"), point(*record.pending));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<VLTimerJournal::Record> VLTimerJournal::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto isInt = [](const QJsonValue& value) {
        const double number = value.toDouble(-1.0);
        return value.isDouble() && number >= 0 && number <= 2147483647.0 && number == std::floor(number);
    };
    const auto readPoint = [](const QJsonValue& value, Point* p) {
        const QJsonObject o = value.toObject();
        const QJsonValue time = o.value(QStringLiteral("time"));
        const QJsonValue elapsed = o.value(QStringLiteral("elapsed"));
        const QJsonValue wall = o.value(QStringLiteral("wall"));
        if (!time.isDouble() || !elapsed.isDouble() || !wall.isDouble()) {
            return false;
        }
        p->time = time.toDouble();
        p->elapsed = elapsed.toDouble();
        const double wallMs = wall.toDouble();
        // Times and readings are finite and not negative; the wall clock lies within what a date holds.
        if (!std::isfinite(p->time) || p->time < 0 || !std::isfinite(p->elapsed) || p->elapsed < 0 ||
            !(std::abs(wallMs) < 1e15)) {
            return false;
        }
        p->wallMs = qint64(wallMs);
        return true;
    };
    Record record;
    if (object.value(QStringLiteral("format")).toInt() != kFormat ||
        !isInt(object.value(QStringLiteral("taskIndex")))) {
        return std::nullopt;
    }
    const QJsonValue jobPath = object.value(QStringLiteral("jobPath"));
    if (!jobPath.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& index : jobPath.toArray()) {
        if (!isInt(index)) {
            return std::nullopt;
        }
        record.jobPath.append(index.toInt());
    }
    record.taskIndex = object.value(QStringLiteral("taskIndex")).toInt();
    record.bootId = object.value(QStringLiteral("bootId")).toString();
    record.jobName = object.value(QStringLiteral("jobName")).toString();
    record.taskDescription = object.value(QStringLiteral("taskDescription")).toString();
    record.running = object.value(QStringLiteral("running")).toBool();
    record.savedIsStart = object.value(QStringLiteral("savedIsStart")).toBool(true);
    if (!readPoint(object.value(QStringLiteral("start")), &record.start) ||
        !readPoint(object.value(QStringLiteral("saved")), &record.saved) ||
        !readPoint(object.value(QStringLiteral("last")), &record.last)) {
        return std::nullopt;
    }
    if (object.contains(QStringLiteral("pending"))) {
        Point pending;
        if (!readPoint(object.value(QStringLiteral("pending")), &pending)) {
            return std::nullopt;
        }
        record.pending = pending;
    }
    return record;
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
                    (sameTime(each->time(), record.saved.time) ||
                     (record.pending && sameTime(each->time(), record.pending->time)))) {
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

    // The point of the run the file holds: a save in progress that completed, else the last save (or the start).
    const double held = task->time();
    const Point* from = nullptr;
    if (record.pending && sameTime(held, record.pending->time)) {
        from = &*record.pending;
    } else if (record.savedIsStart || sameTime(held, record.saved.time)) {
        from = &record.saved;
    } else {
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
    m_leftFromSave = (record.pending && from == &*record.pending) || !record.savedIsStart;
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
    record.pending = Point{offer.task->time() + offer.seconds, record.last.elapsed, record.last.wallMs};
    record.jobPath = indexPath(*offer.job);
    record.taskIndex = offer.job->indexOfTask(offer.task);
    m_running = false;
    m_job = nullptr;
    m_task = nullptr;
    m_record = std::move(record);
    m_endPoint = m_record->pending;
    write(true);
}

void VLTimerJournal::discardLeftJournal()
{
    if (m_left) {
        m_left.reset();
        remove();
    }
}
