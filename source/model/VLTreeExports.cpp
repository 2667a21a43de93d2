// Text, CSV and XML exports of the job tree, and its property-list dictionaries.
//
// Each node writes its own lines into one string and asks its children for theirs, so a whole subtree comes out of
// one call on its top node. The public operations take a snapshot of the report settings (and with it one money
// formatter and one date formatter) and hand it down the subtree.
//
// A whole export is written into one buffer (VLExportSink), from the top node down.
#include "KRUtility.h"
#include "VLExportRows.h"
#include "VLExportWriters.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLReportSettings.h"
#include "VLTask.h"

#include <string>
#include <string_view>

namespace {
using namespace VLExportText;
using namespace VLExportRows;

// The cost that a job's text summary prints: its tasks' costs as the money text writes them, added up in minor units,
// so that a job's total and the totals of the groups above it are what the invoice's rows add up to. The CSV and XML
// keep the unrounded sums of `Totals`.
template <typename Tasks> qint64 jobPrintedCost(const VLJob& job, const Tasks& tasks, const VLReportSettings& settings)
{
    const VLMoneyFormatter& money = settings.moneyFormatter();
    const double rate = job.hourlyRate();
    qint64 units = 0;
    for (const auto& task : tasks) {
        // The invoice's row cost, in its order of operations.
        units = VLMoneyFormatter::addMinorUnits(
            units, money.minorUnits(reportSeconds(taskOf(task), settings) / 60.0 / 60.0 * rate));
    }
    return units;
}

// The two total lines of a job's or group's text summary, and the empty line that ends it.
void addTextTotals(Sink& out, const VLExportWriters::TextTotals& totals, int indent, const VLReportSettings& settings)
{
    addIndent(out, indent);
    out.put(u"Total Time: ");
    addTime(out, totals.time, settings);
    out.put(u'\n');
    addIndent(out, indent);
    if (settings.currencyCode.isEmpty()) {
        out.put(u"Total Cost: ");
    } else {
        out.put(u"Total Cost (");
        out.put(settings.currencyCode);
        out.put(u"): ");
    }
    addMoney(out, settings.moneyFormatter().amountOfMinorUnits(totals.costUnits), settings);
    out.put(u"\n\n");
}

// The quoted total cost and total time that start the total row of a job or group.
void addCsvTotals(Sink& out, const VLExportWriters::Totals& totals, const VLReportSettings& settings)
{
    out.put(u'"');
    addMoney(out, totals.cost, settings);
    out.put(u"\",\"");
    addTime(out, totals.time, settings);
    out.put(u'"');
}
} // namespace

// Whole nodes, each writing into the sink of the export that it is part of. A group asks each child through these
// rather than through the child's own export operations, so that the subtree shares one buffer; a group's writing
// is its head, its children and its tail, which the streaming export writes as it meets them.
namespace VLExportWriters {

void TextTotals::add(const TextTotals& other)
{
    time += other.time;
    costUnits = VLMoneyFormatter::addMinorUnits(costUnits, other.costUnits);
}

Totals jobTotals(const VLJob& job, const VLReportSettings& settings)
{
    return {job.totalTime(settings.roundReportTimes), job.totalCost(true)};
}

Totals jobTotals(const VLJob& job, std::span<const VLTaskRecord> tasks, const VLReportSettings& settings)
{
    // VLJob::totalTime and totalCost, in their order of additions, for the tasks that the records make.
    double plain = 0.0;
    double rounded = 0.0;
    for (const VLTaskRecord& task : tasks) {
        const double seconds = secondsOf(task);
        plain += seconds;
        rounded += KRUtility::roundSeconds(seconds, settings.roundReportTimes, settings.roundAmount);
    }
    return {settings.roundReportTimes ? rounded : plain, rounded / 60.0 / 60.0 * job.hourlyRate()};
}

Totals collectTotals(const VLJobViewItem& node, const VLReportSettings& settings, TotalsByNode& totals)
{
    Totals sum;
    if (const VLJobGroup* group = node.asGroup()) {
        for (const auto& child : group->childItems()) {
            sum.add(collectTotals(*child, settings, totals));
        }
    } else if (const auto held = totals.constFind(&node); held != totals.cend()) {
        return *held;
    } else {
        sum = jobTotals(*node.asJob(), settings);
    }
    totals.insert(&node, sum);
    return sum;
}

void writeGroupTextHead(Sink& out, const VLJobGroup& group, int indent)
{
    addIndent(out, indent);
    out.put(group.displayName());
    out.put(u"\n\n");
}

void writeGroupTextTail(Sink& out, const TextTotals& totals, int indent, const VLReportSettings& settings)
{
    addTextTotals(out, totals, indent, settings);
}

namespace {
template <typename Tasks>
TextTotals writeJobTextOf(Sink& out, const VLJob& job, const Tasks& tasks, double totalTime, int indent,
                          const VLReportSettings& settings)
{
    addIndent(out, indent);
    out.put(job.displayName());
    out.put(u'\n');
    for (const auto& task : tasks) {
        // Task lines, and their note lines, sit one tab deeper than the job's name.
        out.put(u'\t');
        addTaskText(out, taskOf(task), indent, settings);
        out.checkpoint();
    }
    const TextTotals totals{totalTime, jobPrintedCost(job, tasks, settings)};
    addTextTotals(out, totals, indent, settings);
    return totals;
}

template <typename Tasks>
void writeJobCsvOf(Sink& out, const VLJob& job, const Tasks& tasks, const Totals& totals,
                   const VLReportSettings& settings)
{
    out.put(u"\" \",\" \",");
    if (settings.showDate) {
        out.put(u"\" \",");
    }
    out.put(u'"');
    addCsvEscaped(out, job.displayName());
    out.put(u'"');
    if (settings.showNote) {
        out.put(u",\" \"");
    }
    out.put(u'\n');

    const double rate = job.hourlyRate();
    for (const auto& task : tasks) {
        out.put(u'"');
        addMoney(out, reportSeconds(taskOf(task), settings) / 3600.0 * rate, settings);
        out.put(u"\",");
        addTaskCsv(out, taskOf(task), settings);
        out.checkpoint();
    }

    addCsvTotals(out, totals, settings);
    if (settings.showDate) {
        out.put(u",\" \"");
    }
    out.put(u",\" \"");
    if (settings.showNote) {
        out.put(u",\" \"");
    }
    out.put(u'\n');
}

template <typename Tasks>
void writeJobXmlOf(Sink& out, const VLJob& job, const Tasks& tasks, int indent, const VLReportSettings& settings,
                   const Totals& own)
{
    addIndent(out, indent);
    out.put(u"<job>\n");
    if (!job.displayName().isEmpty()) {
        addXmlTextElement(out, indent, u"name", job.displayName());
    }
    addXmlTimeElement(out, indent, u"totalTime", own.time, settings);
    addXmlMoneyElement(out, indent, u"hourlyRate", job.hourlyRate(), settings);
    addXmlMoneyElement(out, indent, u"cost", own.cost, settings);
    if (settings.showDate) {
        // Written even when the date gives no text.
        addXmlElement(out, indent, u"date", [&](Sink& o) {
            std::u16string& date = o.scratch();
            settings.dateFormatter().appendDate(date, job.invoiceDate());
            addXmlText(o, date.data(), qsizetype(date.size()));
        });
    }
    if (!job.invoiceNumber().isEmpty()) {
        addXmlTextElement(out, indent, u"invoiceNumber", job.invoiceNumber());
    }
    if (!job.clientAddress().isEmpty()) {
        addXmlTextElement(out, indent, u"clientAddress", job.clientAddress());
    }
    addIndent(out, indent);
    out.put(u"\t<tasks>\n");
    for (const auto& task : tasks) {
        addTaskXml(out, taskOf(task), indent + kXmlChildIndent, settings);
        out.checkpoint();
    }
    addIndent(out, indent);
    out.put(u"\t</tasks>\n");
    addIndent(out, indent);
    out.put(u"</job>\n");
}
} // namespace

TextTotals writeJobText(Sink& out, const VLJob& job, int indent, const VLReportSettings& settings)
{
    return writeJobTextOf(out, job, job.tasks(), job.totalTime(settings.roundReportTimes), indent, settings);
}

TextTotals writeJobText(Sink& out, const VLJob& job, std::span<const VLTaskRecord> tasks, int indent,
                        const VLReportSettings& settings)
{
    return writeJobTextOf(out, job, tasks, jobTotals(job, tasks, settings).time, indent, settings);
}

void writeGroupCsvHead(Sink& out, const VLJobGroup& group, const VLReportSettings& settings)
{
    // The heading always ends with one blank field, whether or not notes are shown.
    out.put(u"\" \",\" \",");
    if (settings.showDate) {
        out.put(u"\" \",");
    }
    out.put(u'"');
    addCsvEscaped(out, group.displayName());
    out.put(u"\",\" \"\n\n");
}

void writeCsvChildEnd(Sink& out)
{
    out.put(u'\n');
}

void writeGroupCsvTail(Sink& out, const Totals& totals, const VLReportSettings& settings)
{
    addCsvTotals(out, totals, settings);
    out.put(u",\" \"");
    if (settings.showDate) {
        out.put(u",\" \"");
    }
    out.put(u"\n\n");
}

Totals writeJobCsv(Sink& out, const VLJob& job, const VLReportSettings& settings)
{
    const Totals totals = jobTotals(job, settings);
    writeJobCsvOf(out, job, job.tasks(), totals, settings);
    return totals;
}

Totals writeJobCsv(Sink& out, const VLJob& job, std::span<const VLTaskRecord> tasks, const VLReportSettings& settings)
{
    const Totals totals = jobTotals(job, tasks, settings);
    writeJobCsvOf(out, job, tasks, totals, settings);
    return totals;
}

void writeGroupXmlHead(Sink& out, const VLJobGroup& group, int indent, const VLReportSettings& settings,
                       const Totals& own)
{
    addIndent(out, indent);
    out.put(u"<jobGroup>\n");
    if (!group.displayName().isEmpty()) {
        addXmlTextElement(out, indent, u"name", group.displayName());
    }
    addXmlTimeElement(out, indent, u"totalTime", own.time, settings);
    addXmlMoneyElement(out, indent, u"cost", own.cost, settings);
    addIndent(out, indent);
    out.put(u"\t<groupItems>\n");
}

void writeGroupXmlTail(Sink& out, int indent)
{
    addIndent(out, indent);
    out.put(u"\t</groupItems>\n");
    addIndent(out, indent);
    out.put(u"</jobGroup>\n");
}

void writeJobXml(Sink& out, const VLJob& job, int indent, const VLReportSettings& settings, const Totals& own)
{
    writeJobXmlOf(out, job, job.tasks(), indent, settings, own);
}

void writeJobXml(Sink& out, const VLJob& job, std::span<const VLTaskRecord> tasks, int indent,
                 const VLReportSettings& settings, const Totals& own)
{
    writeJobXmlOf(out, job, tasks, indent, settings, own);
}
} // namespace VLExportWriters

// The whole subtrees of the tree in memory.
namespace {
using namespace VLExportWriters;

// The text writers answer the total time and the printed cost they wrote, and the CSV writers the totals they wrote,
// for the group above to add up.
TextTotals writeText(Sink& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings);
Totals writeCsv(Sink& out, const VLJobViewItem& node, const VLReportSettings& settings);

TextTotals writeGroupText(Sink& out, const VLJobGroup& group, int indent, const VLReportSettings& settings)
{
    writeGroupTextHead(out, group, indent);
    TextTotals totals;
    for (const auto& child : group.childItems()) {
        totals.add(writeText(out, *child, indent + kTextChildIndent, settings));
    }
    writeGroupTextTail(out, totals, indent, settings);
    return totals;
}

TextTotals writeText(Sink& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings)
{
    if (const VLJobGroup* group = node.asGroup()) {
        return writeGroupText(out, *group, indent, settings);
    }
    return writeJobText(out, *node.asJob(), indent, settings);
}

Totals writeGroupCsv(Sink& out, const VLJobGroup& group, const VLReportSettings& settings)
{
    writeGroupCsvHead(out, group, settings);
    Totals totals;
    for (const auto& child : group.childItems()) {
        totals.add(writeCsv(out, *child, settings));
        writeCsvChildEnd(out);
    }
    writeGroupCsvTail(out, totals, settings);
    return totals;
}

Totals writeCsv(Sink& out, const VLJobViewItem& node, const VLReportSettings& settings)
{
    if (const VLJobGroup* group = node.asGroup()) {
        return writeGroupCsv(out, *group, settings);
    }
    return writeJobCsv(out, *node.asJob(), settings);
}

void writeXml(Sink& out, const VLJobViewItem& node, int indent, const VLReportSettings& settings,
              const TotalsByNode& totals)
{
    if (const VLJobGroup* group = node.asGroup()) {
        writeGroupXmlHead(out, *group, indent, settings, totals.value(&node));
        for (const auto& child : group->childItems()) {
            writeXml(out, *child, indent + kXmlChildIndent, settings, totals);
        }
        writeGroupXmlTail(out, indent);
    } else {
        writeJobXml(out, *node.asJob(), indent, settings, totals.value(&node));
    }
}
} // namespace

// The base node and its public operations: one settings snapshot for the whole subtree.

QString VLJobViewItem::textSummaryWithIndent(int indent) const
{
    return textSummary(indent, VLReportSettings::current());
}

QString VLJobViewItem::csvRepresentation() const
{
    return csv(VLReportSettings::current());
}

QString VLJobViewItem::XMLDescriptionWithIndent(int indent) const
{
    return xml(indent, VLReportSettings::current());
}

// Groups.

QVariantMap VLJobGroup::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("jobCount"), numberOfChildren());
    int index = 0;
    for (const auto& child : childItems()) {
        dictionary.insert(QString::number(index++), child->dictionaryRepresentation());
    }
    if (!displayName().isNull()) {
        dictionary.insert(QStringLiteral("name"), displayName());
    }
    return dictionary;
}

QString VLJobGroup::textSummary(int indent, const VLReportSettings& settings) const
{
    Sink out;
    writeGroupText(out, *this, indent, settings);
    return out.take();
}

QString VLJobGroup::csv(const VLReportSettings& settings) const
{
    Sink out;
    writeGroupCsv(out, *this, settings);
    return out.take();
}

QString VLJobGroup::xml(int indent, const VLReportSettings& settings) const
{
    TotalsByNode totals;
    collectTotals(*this, settings, totals);
    Sink out;
    writeXml(out, *this, indent, settings, totals);
    return out.take();
}

// Jobs.

QVariantMap VLJob::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("taskCount"), taskCount());
    int index = 0;
    for (const auto& task : tasks()) {
        dictionary.insert(QString::number(index++), task->dictionaryRepresentation());
    }
    dictionary.insert(QStringLiteral("selection"), selectedTask());
    if (!displayName().isNull()) {
        dictionary.insert(QStringLiteral("name"), displayName());
    }
    return dictionary;
}

QString VLJob::textSummary(int indent, const VLReportSettings& settings) const
{
    Sink out;
    writeJobText(out, *this, indent, settings);
    return out.take();
}

QString VLJob::csv(const VLReportSettings& settings) const
{
    Sink out;
    writeJobCsv(out, *this, settings);
    return out.take();
}

QString VLJob::xml(int indent, const VLReportSettings& settings) const
{
    Sink out;
    writeJobXml(out, *this, indent, settings, jobTotals(*this, settings));
    return out.take();
}

// Tasks.

QVariantMap VLTask::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("seconds"), seconds());
    if (date().isValid()) {
        dictionary.insert(QStringLiteral("date"), date());
    }
    if (!note().isNull()) {
        dictionary.insert(QStringLiteral("note"), note());
    }
    if (!VL_TASK_DESCRIPTION().isNull()) {
        // Each build names the key after its accessor.
        dictionary.insert(kSecondBuild ? QStringLiteral("description") : QStringLiteral("taskDescription"),
                          VL_TASK_DESCRIPTION());
    }
    return dictionary;
}

QString VLTask::textSummaryWithIndent(int indent) const
{
    return textSummary(indent, VLReportSettings::current());
}

QString VLTask::csvRepresentation() const
{
    return csv(VLReportSettings::current());
}

QString VLTask::XMLDescriptionWithIndent(int indent) const
{
    return xml(indent, VLReportSettings::current());
}

QString VLTask::textSummary(int indent, const VLReportSettings& settings) const
{
    Sink out;
    addTaskText(out, *this, indent, settings);
    return out.take();
}

QString VLTask::csv(const VLReportSettings& settings) const
{
    Sink out;
    addTaskCsv(out, *this, settings);
    return out.take();
}

QString VLTask::xml(int indent, const VLReportSettings& settings) const
{
    Sink out;
    addTaskXml(out, *this, indent, settings);
    return out.take();
}
