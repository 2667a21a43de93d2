#include "VLStreamingReport.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobPath.h"
#include "VLReportText.h"
#include "VLTask.h"

#include <QHash>
#include <QStringEncoder>

#include <vector>

namespace {
// The first read: tasks are skimmed; for XML, each job's totals are taken from its tasks' times, lent to the job for
// the time it takes.
class Outliner : public VLTreeStreamUnarchiver::Client
{
public:
    Outliner(VLStreamExport* totals, const VLStreamingReport::Release& release)
        : m_totals(totals)
        , m_release(release)
    {}
    void progress(qsizetype bytesRead) override
    {
        if (m_release) {
            m_release(bytesRead);
        }
    }
    bool jobSkimmed(quint64, VLJob& job, const std::vector<VLTaskRecord>& tasks) override
    {
        if (m_totals) {
            m_totals->addJobTotals(job, tasks);
        }
        return true;
    }

private:
    VLStreamExport* m_totals;
    const VLStreamingReport::Release& m_release;
};
} // namespace

// The second read: the nodes of the reported subtree go to the export as they come, each job with its tasks as the
// file holds them, written straight from the file's bytes.
class VLStreamingReport::Emitter : public VLTreeStreamUnarchiver::Client
{
public:
    Emitter(const std::vector<char>& selected, const std::vector<VLJobViewItem*>& nodes, VLStreamExport& out,
            const bool& writeFailed, const Release& release)
        : m_selected(selected)
        , m_nodes(nodes)
        , m_export(out)
        , m_writeFailed(writeFailed)
        , m_release(release)
    {}
    void progress(qsizetype bytesRead) override
    {
        if (m_release) {
            m_release(bytesRead);
        }
    }

    bool nodeBegins(quint64 ordinal) override
    {
        if (isReported(ordinal)) {
            if (const VLJobGroup* group = m_nodes[ordinal]->asGroup()) {
                m_export.groupBegins(*group);
            }
        }
        return !m_writeFailed;
    }
    bool jobSkimmed(quint64 ordinal, VLJob&, const std::vector<VLTaskRecord>& tasks) override
    {
        if (!isReported(ordinal)) {
            return true;
        }
        const VLJob* job = m_nodes[ordinal]->asJob();
        if (!job) {
            // Not what the first read saw there.
            return false;
        }
        m_export.job(*job, tasks);
        return !m_writeFailed;
    }
    bool nodeEnded(quint64 ordinal) override
    {
        if (isReported(ordinal) && m_nodes[ordinal]->isGroup()) {
            m_export.groupEnds();
        }
        return !m_writeFailed;
    }

private:
    bool isReported(quint64 ordinal) const { return ordinal < m_selected.size() && m_selected[ordinal]; }

    const std::vector<char>& m_selected;
    const std::vector<VLJobViewItem*>& m_nodes;
    VLStreamExport& m_export;
    const bool& m_writeFailed;
    const Release& m_release;
};

VLStreamingReport::VLStreamingReport(QByteArrayView data, Format format, const VLReportSettings& settings,
                                     Release release)
    : m_data(data)
    , m_release(std::move(release))
    , m_format(format)
    , m_settings(settings)
{
    m_export = std::make_unique<VLStreamExport>(format, settings, [this](QStringView text) {
        // Chunks end between rows, never inside a surrogate pair; the encoder would carry one over all the same.
        m_utf8.resize(size_t(m_encoder.requiredSpace(text.size())));
        const char* end = m_encoder.appendToBuffer(m_utf8.data(), text);
        if (!m_writer || !(*m_writer)(QByteArrayView(m_utf8.data(), end - m_utf8.data()))) {
            m_writeFailed = true;
        }
        return !m_writeFailed;
    });
    Outliner outliner(format == Format::Xml ? m_export.get() : nullptr, m_release);
    m_outline = VLTreeStreamUnarchiver::read(data, outliner, VLTreeStreamUnarchiver::Tasks::Skimmed);
    m_error = m_outline.tree.error;
    m_selected = m_outline.tree.root.get();
}

VLStreamingReport::~VLStreamingReport() = default;

bool VLStreamingReport::holdsTree() const
{
    return m_outline.tree.root && m_outline.tree.root->isGroup();
}

bool VLStreamingReport::select(const QString& path)
{
    if (!isValid()) {
        return false;
    }
    m_selected = VLJobPath::find(*m_outline.tree.root, path);
    m_path = path;
    return m_selected != nullptr;
}

bool VLStreamingReport::streamsInOrder(std::vector<char>& selected) const
{
    // The second read meets the nodes in the order of their definitions, each inside the body of the node that
    // holds it in a file that any writer made. The subtree comes out in display order when every node below the
    // reported one was defined inside the body of its group, and each group's children were defined in their order.
    const std::vector<VLJobViewItem*>& nodes = m_outline.nodes;
    QHash<const VLJobViewItem*, quint64> ordinals;
    ordinals.reserve(qsizetype(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i]) {
            ordinals.insert(nodes[i], i);
        }
    }
    selected.assign(nodes.size(), 0);
    std::vector<const VLJobViewItem*> pending{m_selected};
    while (!pending.empty()) {
        const VLJobViewItem* node = pending.back();
        pending.pop_back();
        const auto ordinal = ordinals.constFind(node);
        if (ordinal == ordinals.cend()) {
            return false;
        }
        selected[*ordinal] = 1;
        const VLJobGroup* group = node->asGroup();
        if (!group) {
            continue;
        }
        qint64 previous = -1;
        for (const auto& child : group->childItems()) {
            const auto childOrdinal = ordinals.constFind(child.get());
            if (childOrdinal == ordinals.cend() || qint64(*childOrdinal) <= previous ||
                m_outline.nestingParents[*childOrdinal] != qint64(*ordinal)) {
                return false;
            }
            previous = qint64(*childOrdinal);
            pending.push_back(child.get());
        }
    }
    return true;
}

bool VLStreamingReport::writeFromTree(const Writer& write)
{
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(m_data);
    const VLJobViewItem* item = result ? VLJobPath::find(*result.root, m_path) : nullptr;
    if (!item) {
        m_error = QStringLiteral("the file changed while it was read");
        return false;
    }
    const QString report = m_format == Format::Csv   ? VLReportText::csvReport(*item)
                           : m_format == Format::Xml ? VLReportText::xmlReport(*item)
                                                     : VLReportText::textReport(*item);
    return write(report.toUtf8());
}

bool VLStreamingReport::write(const Writer& write)
{
    if (!isValid() || !m_selected) {
        return false;
    }
    std::vector<char> selected;
    if (!streamsInOrder(selected)) {
        return writeFromTree(write);
    }
    m_writer = &write;
    if (m_format == Format::Xml) {
        m_export->collectTotals(*m_selected);
    } else if (m_format == Format::Csv) {
        m_export->putText(VLReportText::csvHeader());
    } else {
        m_export->putText(VLReportText::textHeader(*m_selected));
    }
    Emitter emitter(selected, m_outline.nodes, *m_export, m_writeFailed, m_release);
    const VLTreeStreamUnarchiver::Outline second =
        VLTreeStreamUnarchiver::read(m_data, emitter, VLTreeStreamUnarchiver::Tasks::SkimmedAgain);
    const bool flushed = m_export->finish();
    m_writer = nullptr;
    if (!second.tree && !m_writeFailed) {
        m_error = QStringLiteral("the file changed while it was read (%1)").arg(second.tree.error);
        return false;
    }
    if (m_export->sawMalformedText()) {
        m_error = QStringLiteral("the file changed while it was read");
        return false;
    }
    return flushed && !m_writeFailed;
}
