#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

#include "VLBuildFlavour.h"

// The description's accessors have each build's own names; code that reads or writes the description names them
// through these two macros. The archived value sequence is the same in both builds.
#if TARNWICK_SECOND_BUILD
#define VL_TASK_DESCRIPTION description
#define VL_SET_TASK_DESCRIPTION setDescription
#else
#define VL_TASK_DESCRIPTION taskDescription
#define VL_SET_TASK_DESCRIPTION setTaskDescription
#endif

class VLTreeArchiver;
class VLTreeUnarchiver;
class VLJob;
struct VLReportSettings;

// One time entry of a job: a duration in seconds (fractions kept), a description, a note and a date.
// Every setter posts VLTaskWillChangeNotification before the change and VLTaskUpdatedNotification after it, with the
// task as object, and tells the job that holds the task. Decoding fills a task without posting.
class VLTask
{
public:
    // 0 seconds, "New Task", dated now.
    VLTask();
    VLTask(double time, const QString& description);
    // A task with nothing set, for decoding.
    static std::unique_ptr<VLTask> makeEmpty();
    VLTask(const VLTask&) = delete;
    VLTask& operator=(const VLTask&) = delete;

    // The raw stored duration.
    double time() const { return m_time; }
    // The stored time rounded to the nearest whole second, halves away from zero.
    double seconds() const;
    // Stores the value unchanged and posts.
    void setSeconds(double seconds);
    // Adds `seconds` (may be negative); the result never goes below 0.
    void addSecondsToTime(double seconds);

    // `taskDescription`/`setTaskDescription`, named `description`/`setDescription` in the second build (see above).
    const QString& VL_TASK_DESCRIPTION() const { return m_taskDescription; }
    void VL_SET_TASK_DESCRIPTION(const QString& description);
    const QString& note() const { return m_note; }
    void setNote(const QString& note);
    const QDateTime& date() const { return m_date; }
    void setDate(const QDateTime& date);

    void encodeWithCoder(VLTreeArchiver& coder) const;
    bool initWithCoder(VLTreeUnarchiver& coder);
    // Same description, note and date; the time is the source's whole seconds.
    std::unique_ptr<VLTask> copy() const;

    QVariantMap dictionaryRepresentation() const;
    QString textSummaryWithIndent(int indent) const;
    QString csvRepresentation() const;
    QString XMLDescriptionWithIndent(int indent) const;

    QString textSummary(int indent, const VLReportSettings& settings) const;
    // The task's own part of a CSV row (time, date, description, note), without the cost.
    QString csv(const VLReportSettings& settings) const;
    QString xml(int indent, const VLReportSettings& settings) const;

private:
    friend class VLJob;

    struct EmptyTag
    {
    };
    explicit VLTask(EmptyTag);
    void changed();

    double m_time = 0.0;
    QString m_taskDescription;
    QString m_note;
    QDateTime m_date;
    // The job that holds the task, set and cleared by the job; nullptr while none does.
    VLJob* m_job = nullptr;
};
