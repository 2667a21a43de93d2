/*
 * Writes a tree node by node while keeping one running sum for each open group. A group's head is
 * written before its entry is pushed on m_open; each finished child, job or group, passes its sums
 * to childEnded, which adds them to the innermost open group. When a group ends, its entry is
 * popped, its tail is written, and its sums go to its own parent the same way. XML heads need the
 * sums before any child is seen, so those come from m_totals, which must be filled beforehand.
 */
#include "VLStreamExport.h"

#include "VLJob.h"
#include "VLJobGroup.h"

using namespace VLExportWriters;

VLStreamExport::VLStreamExport(Format format, const VLReportSettings& settings, VLExportSink::Drain drain)
    : m_format(format)
    , m_settings(settings)
    , m_out(std::move(drain))
{}

void VLStreamExport::addJobTotals(const VLJob& job)
{
    m_totals.insert(&job, jobTotals(job, m_settings));
}

void VLStreamExport::addJobTotals(const VLJob& job, std::span<const VLTaskRecord> tasks)
{
    m_totals.insert(&job, jobTotals(job, tasks, m_settings));
}

void VLStreamExport::collectTotals(const VLJobViewItem& top)
{
    VLExportWriters::collectTotals(top, m_settings, m_totals);
}

int VLStreamExport::indent() const
{
    const int depth = int(m_open.size());
    // Depth counts the open groups, so the top node gets 0 and a job inside two open groups gets
    // twice the format's step. CSV never asks for it.
    return m_format == Format::Xml ? depth * kXmlChildIndent : depth * kTextChildIndent;
}

void VLStreamExport::putText(const QString& text)
{
    m_out.put(text);
    m_out.checkpoint();
}

void VLStreamExport::groupBegins(const VLJobGroup& group)
{
    switch (m_format) {
    case Format::Text:
        writeGroupTextHead(m_out, group, indent());
        break;
    case Format::Csv:
        writeGroupCsvHead(m_out, group, m_settings);
        break;
    case Format::Xml:
        // Looked up by the node's address, so the group passed here must be the same object that
        // collectTotals walked, not a copy.
        writeGroupXmlHead(m_out, group, indent(), m_settings, m_totals.value(&group));
        break;
    }
    m_open.emplace_back();
    m_out.checkpoint();
}

namespace {
// The job writers for a job's own tasks, and for the records of its tasks.
struct OwnTasks
{
};
TextTotals writeText(VLExportSink& out, const VLJob& job, OwnTasks, int indent, const VLReportSettings& settings)
{
    return writeJobText(out, job, indent, settings);
}
TextTotals writeText(VLExportSink& out, const VLJob& job, std::span<const VLTaskRecord> tasks, int indent,
                     const VLReportSettings& settings)
{
    return writeJobText(out, job, tasks, indent, settings);
}
Totals writeCsv(VLExportSink& out, const VLJob& job, OwnTasks, const VLReportSettings& settings)
{
    return writeJobCsv(out, job, settings);
}
Totals writeCsv(VLExportSink& out, const VLJob& job, std::span<const VLTaskRecord> tasks,
                const VLReportSettings& settings)
{
    return writeJobCsv(out, job, tasks, settings);
}
Totals totalsOf(const VLJob& job, OwnTasks, const VLReportSettings& settings)
{
    return jobTotals(job, settings);
}
Totals totalsOf(const VLJob& job, std::span<const VLTaskRecord> tasks, const VLReportSettings& settings)
{
    return jobTotals(job, tasks, settings);
}
void writeXml(VLExportSink& out, const VLJob& job, OwnTasks, int indent, const VLReportSettings& settings,
              const Totals& own)
{
    writeJobXml(out, job, indent, settings, own);
}
void writeXml(VLExportSink& out, const VLJob& job, std::span<const VLTaskRecord> tasks, int indent,
              const VLReportSettings& settings, const Totals& own)
{
    writeJobXml(out, job, tasks, indent, settings, own);
}
} // namespace

template <typename Tasks> void VLStreamExport::writeJob(const VLJob& job, const Tasks& tasks)
{
    Sums sums;
    switch (m_format) {
    case Format::Text:
        sums.text = writeText(m_out, job, tasks, indent(), m_settings);
        break;
    case Format::Csv:
        sums.totals = writeCsv(m_out, job, tasks, m_settings);
        break;
    case Format::Xml:
        // XML states the totals ahead of the tasks, so they are worked out first; the other two
        // writers return theirs after writing. A job's totals are computed afresh here, not read
        // from m_totals.
        sums.totals = totalsOf(job, tasks, m_settings);
        writeXml(m_out, job, tasks, indent(), m_settings, sums.totals);
        break;
    }
    childEnded(sums);
}

void VLStreamExport::job(const VLJob& job)
{
    writeJob(job, OwnTasks{});
}

void VLStreamExport::job(const VLJob& job, std::span<const VLTaskRecord> tasks)
{
    writeJob(job, tasks);
}

void VLStreamExport::groupEnds()
{
    if (m_open.empty()) {
        return;
    }
    // A copy, because pop_back destroys the entry while the tail and the parent still need its
    // sums. Popping before the tail is written brings indent() back to the depth at which the head
    // was written.
    const Sums sums = m_open.back();
    m_open.pop_back();
    switch (m_format) {
    case Format::Text:
        writeGroupTextTail(m_out, sums.text, indent(), m_settings);
        break;
    case Format::Csv:
        writeGroupCsvTail(m_out, sums.totals, m_settings);
        break;
    case Format::Xml:
        writeGroupXmlTail(m_out, indent());
        break;
    }
    childEnded(sums);
}

void VLStreamExport::childEnded(const Sums& sums)
{
    // The top node has no group around it, so its sums go nowhere and no CSV child end follows it.
    if (!m_open.empty()) {
        m_open.back().totals.add(sums.totals);
        m_open.back().text.add(sums.text);
        if (m_format == Format::Csv) {
            writeCsvChildEnd(m_out);
        }
    }
    m_out.checkpoint();
}

bool VLStreamExport::finish()
{
    return m_out.flush();
}
