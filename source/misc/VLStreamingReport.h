#pragma once

#include "VLStreamExport.h"
#include "VLTreeStreamUnarchiver.h"

#include <QByteArrayView>
#include <QStringEncoder>

#include <functional>
#include <memory>
#include <vector>

// The text, CSV or XML report of a job data file or archive, or of one job or group in it, written while the file is
// read, as tarnwick-report prints it: the same bytes as VLReportText's report of the decoded tree, without the tree
// or the text ever being whole in memory.
//
// The file is read twice. The first read makes every check of VLTreeUnarchiver and learns the tree's shape (groups
// and jobs, no tasks; for XML, each job's totals), so that a refused file is refused, with the same reason, before
// anything is written. The second read writes each job as soon as its tasks have been read, and lets them go. A file
// whose subtree does not come in display order (a crafted one: no writer makes it) is decoded whole instead.
class VLStreamingReport
{
public:
    using Format = VLStreamExport::Format;
    // Takes the next piece of the report, UTF-8; false when it could not be written.
    using Writer = std::function<bool(QByteArrayView bytes)>;

    // Told, as each read goes on, that the bytes before that offset are not needed again soon: a caller that mapped
    // the file may let the kernel take their pages back (they are read again when they are needed).
    using Release = std::function<void(qsizetype before)>;

    // Reads `data`, which must stay unchanged for the life of this object, for the report in `format`.
    VLStreamingReport(QByteArrayView data, Format format, const VLReportSettings& settings, Release release = {});
    ~VLStreamingReport();
    VLStreamingReport(const VLStreamingReport&) = delete;
    VLStreamingReport& operator=(const VLStreamingReport&) = delete;

    // Whether the file is valid job data, and if not why (VLTreeUnarchiver's reason).
    bool isValid() const { return bool(m_outline.tree); }
    const QString& error() const { return m_error; }
    // A group at the top, as a job data file holds: not a single job's archive.
    bool holdsTree() const;

    // Reports the node at `path` (VLJobPath) instead of the whole file; false when there is none.
    bool select(const QString& path);
    // Writes the report to `write`; false when a piece could not be written, or the file did not read the same the
    // second time (`error` then says so).
    bool write(const Writer& write);

private:
    class Emitter;
    bool streamsInOrder(std::vector<char>& selected) const;
    bool writeFromTree(const Writer& write);

    QByteArrayView m_data;
    Release m_release;
    Format m_format;
    VLReportSettings m_settings;
    std::unique_ptr<VLStreamExport> m_export;
    VLTreeStreamUnarchiver::Outline m_outline;
    const VLJobViewItem* m_selected = nullptr;
    QString m_path;
    QString m_error;
    // The writer of the report being written, and the UTF-8 of its latest chunk.
    const Writer* m_writer = nullptr;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    std::vector<char> m_utf8;
    bool m_writeFailed = false;
};
