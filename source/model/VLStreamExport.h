#pragma once

#include "VLExportWriters.h"
#include "VLReportSettings.h"

#include <vector>

// The text, CSV or XML export of a subtree written as a reader meets its nodes, in display order: each group as it
// begins and as it ends, each job whole with its tasks. The text is that of the subtree's own export
// (VLJobViewItem::textSummary, csv and xml at indent 0), written by the same node writers, and goes to the drain in
// chunks as it is written.
//
// XML states a group's totals before its children: a reader that wants XML first hands over every job of the
// subtree with its tasks (`addJobTotals`, once each, in any order), then the top node (`collectTotals`).
class VLStreamExport
{
public:
    enum class Format
    {
        Text,
        Csv,
        Xml,
    };

    VLStreamExport(Format format, const VLReportSettings& settings, VLExportSink::Drain drain);
    VLStreamExport(const VLStreamExport&) = delete;
    VLStreamExport& operator=(const VLStreamExport&) = delete;

    Format format() const { return m_format; }

    void addJobTotals(const VLJob& job);
    // The same for a job whose tasks are `tasks`, as its file holds them (the job holding none).
    void addJobTotals(const VLJob& job, std::span<const VLTaskRecord> tasks);
    void collectTotals(const VLJobViewItem& top);

    // Text written as it stands, before the first node (a report's header).
    void putText(const QString& text);
    void groupBegins(const VLJobGroup& group);
    // A job with its tasks; or with `tasks`, as its file holds them.
    void job(const VLJob& job);
    void job(const VLJob& job, std::span<const VLTaskRecord> tasks);
    void groupEnds();
    // Hands over what is left; false when any chunk could not be written.
    bool finish();
    // Whether a text of the file was no longer well-formed UTF-8 when it was written (the file changed under us).
    bool sawMalformedText() const { return m_out.sawMalformedUtf8(); }

private:
    // What a group's children add up to: the totals of the CSV and XML, and those that the text prints.
    struct Sums
    {
        VLExportWriters::Totals totals;
        VLExportWriters::TextTotals text;
    };

    int indent() const;
    template <typename Tasks> void writeJob(const VLJob& job, const Tasks& tasks);
    void childEnded(const Sums& sums);

    Format m_format;
    VLReportSettings m_settings;
    VLExportSink m_out;
    VLExportWriters::TotalsByNode m_totals;
    // The groups that have begun and not yet ended, outermost first: what their children's totals add up to so far.
    std::vector<Sums> m_open;
};
