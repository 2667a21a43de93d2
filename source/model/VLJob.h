#pragma once

#include "VLJobViewItem.h"

#include <QDateTime>

#include <optional>
#include <vector>

class VLTask;

// Leaf of the job tree: owns an ordered list of tasks, the index of the task the timer runs on, the hourly rate
// and the invoice data. Setters of bound properties post `propertyChanged`; a change of "invoiceUsesCurrentDate"
// is also one of "invoiceDate", and one of "selectedTask" also one of "selectedTaskObject".
class VLJob : public VLJobViewItem
{
public:
    using Tasks = std::vector<std::unique_ptr<VLTask>>;

    // "New Job", no tasks, rate 0, invoice dated now and using the current date.
    explicit VLJob(int level = 0);
    ~VLJob() override;
    static std::unique_ptr<VLJob> makeEmpty();

    bool isGroup() const override { return false; }

    const Tasks& tasks() const { return m_tasks; }
    void setTasks(Tasks tasks);
    int taskCount() const { return int(m_tasks.size()); }
    // nullptr outside the range.
    VLTask* taskAtIndex(int index) const;
    int indexOfTask(const VLTask* task) const;
    // Inserts at `index` (clamped to the range).
    void insertTask(std::unique_ptr<VLTask> task, int index);
    // Puts the tasks in the order `order` names: the new task i is the old task order[i]. `order` must name every
    // index exactly once, else nothing changes and the answer is false. The selected task stays the same task.
    bool reorderTasks(const std::vector<int>& order);
    // Takes the tasks at `indexes` (any order; indexes out of range or repeated are skipped) out of the job and hands
    // them to the caller, in ascending index order, so that it can clear its references before they are destroyed.
    // The selected task stays the same task when it remains, else becomes the nearest remaining one; the index
    // stays in range (0 for a job left without tasks).
    Tasks removeTasks(std::vector<int> indexes);

    // For decoding: stores the tasks without posting, and brings the selected index into their range (the last task
    // for an index beyond them, 0 for a negative one or without tasks), also without posting.
    void adoptDecodedTasks(Tasks tasks);

    int selectedTask() const { return m_selectedTask; }
    void setSelectedTask(int index);
    // nullptr without tasks or when the index is out of range.
    VLTask* selectedTaskObject() const;

    // The stored total, kept only to be archived and copied; shown totals come from `totalTime()`.
    double storedTotalTime() const { return m_storedTotalTime; }
    void setStoredTotalTime(double seconds) { m_storedTotalTime = seconds; }

    // Now when the job uses the current date, else the stored date.
    QDateTime invoiceDate() const;
    const QDateTime& storedInvoiceDate() const { return m_invoiceDate; }
    void setInvoiceDate(const QDateTime& date);
    bool invoiceUsesCurrentDate() const { return m_invoiceUsesCurrentDate; }
    void setInvoiceUsesCurrentDate(bool usesCurrentDate);

    double hourlyRate() const { return m_hourlyRate; }
    // An absent rate is stored as 0.
    void setHourlyRate(std::optional<double> rate);

    const QString& invoiceNumber() const { return m_invoiceNumber; }
    void setInvoiceNumber(const QString& number);
    const QString& clientAddress() const { return m_clientAddress; }
    void setClientAddress(const QString& address);

    double totalTime(bool rounded = false) const override;
    double totalCost(bool rounded = false) const override;
    VLJob* firstJobInJobItem() override { return this; }

    void encodeWithCoder(VLTreeArchiver& coder) const override;
    bool initWithCoder(VLTreeUnarchiver& coder) override;
    std::unique_ptr<VLJobViewItem> copy() const override;

    QVariantMap dictionaryRepresentation() const override;
    QString textSummary(int indent, const VLReportSettings& settings) const override;
    QString csv(const VLReportSettings& settings) const override;
    QString xml(int indent, const VLReportSettings& settings) const override;

private:
    explicit VLJob(EmptyTag tag);
    void postChange(const char* key);

    Tasks m_tasks;
    int m_selectedTask = 0;
    double m_storedTotalTime = 0.0;
    QDateTime m_invoiceDate;
    bool m_invoiceUsesCurrentDate = true;
    double m_hourlyRate = 0.0;
    QString m_invoiceNumber;
    QString m_clientAddress;
};
