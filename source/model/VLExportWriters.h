#pragma once

#include "VLExportSink.h"
#include "VLTaskRecord.h"

#include <QHash>

#include <span>

class VLJob;
class VLJobGroup;
class VLJobViewItem;
struct VLReportSettings;

// The node writers of the text, CSV and XML exports (VLTreeExports.cpp), shared by the exports of a tree in memory,
// which walk it whole, and by the streaming export (VLStreamExport), which writes each group's head, its children and
// its tail as a reader meets them. A job is written whole, with its tasks: those it holds, or, for a reader that
// writes straight from a file, the records of its tasks there (the job itself holding none).
namespace VLExportWriters {
// A node's total time (rounded by the report rounding rule when the settings ask for it) and its total cost (always
// from rounded task times). A job's come from its own totalTime and totalCost. A group's are the sums of its
// children's, in child order, exactly as VLJobGroup::totalTime and totalCost add them up; the writers add them as
// they go, because asking each group would walk every subtree once for each level above it.
struct Totals
{
    double time = 0.0;
    double cost = 0.0;

    void add(const Totals& other)
    {
        time += other.time;
        cost += other.cost;
    }
};

// What a text summary's total lines print: the total time as above, and the cost as the sum of the task costs as
// they are printed, in the money format's minor units, so that every total is what its printed rows add up to. The
// CSV and XML print the unrounded costs of `Totals`.
struct TextTotals
{
    double time = 0.0;
    qint64 costUnits = 0;

    // Adds the other's time, and its cost held at the ends of the range instead of overflowing.
    void add(const TextTotals& other);
};

// The XML writes a group's totals before its children, so they are collected first, in one walk of the subtree.
using TotalsByNode = QHash<const VLJobViewItem*, Totals>;

// A child's indent below its group's.
constexpr int kTextChildIndent = 1;
constexpr int kXmlChildIndent = 2;

Totals jobTotals(const VLJob& job, const VLReportSettings& settings);
// The same for a job whose tasks are not in memory but `tasks`, as its file holds them.
Totals jobTotals(const VLJob& job, std::span<const VLTaskRecord> tasks, const VLReportSettings& settings);
// The totals of `node` and of every node below it, into `totals`. A job whose totals `totals` already holds keeps
// them: a reader that met the job's tasks earlier, and no longer has them, put them there.
Totals collectTotals(const VLJobViewItem& node, const VLReportSettings& settings, TotalsByNode& totals);

// Text: the group's name line, its children one indent deeper, then its total lines, which print the sums of the
// children's. A job answers the totals it wrote, for its group to add up.
void writeGroupTextHead(VLExportSink& out, const VLJobGroup& group, int indent);
void writeGroupTextTail(VLExportSink& out, const TextTotals& totals, int indent, const VLReportSettings& settings);
TextTotals writeJobText(VLExportSink& out, const VLJob& job, int indent, const VLReportSettings& settings);
TextTotals writeJobText(VLExportSink& out, const VLJob& job, std::span<const VLTaskRecord> tasks, int indent,
                        const VLReportSettings& settings);

// CSV: the group's heading row, each child followed by `writeCsvChildEnd`, then its total row.
void writeGroupCsvHead(VLExportSink& out, const VLJobGroup& group, const VLReportSettings& settings);
void writeCsvChildEnd(VLExportSink& out);
void writeGroupCsvTail(VLExportSink& out, const Totals& totals, const VLReportSettings& settings);
Totals writeJobCsv(VLExportSink& out, const VLJob& job, const VLReportSettings& settings);
Totals writeJobCsv(VLExportSink& out, const VLJob& job, std::span<const VLTaskRecord> tasks,
                   const VLReportSettings& settings);

// XML: the group's element up to its items (with its totals, `own`), its children two indents deeper, then the end
// of the items and of the element.
void writeGroupXmlHead(VLExportSink& out, const VLJobGroup& group, int indent, const VLReportSettings& settings,
                       const Totals& own);
void writeGroupXmlTail(VLExportSink& out, int indent);
void writeJobXml(VLExportSink& out, const VLJob& job, int indent, const VLReportSettings& settings, const Totals& own);
void writeJobXml(VLExportSink& out, const VLJob& job, std::span<const VLTaskRecord> tasks, int indent,
                 const VLReportSettings& settings, const Totals& own);
} // namespace VLExportWriters
