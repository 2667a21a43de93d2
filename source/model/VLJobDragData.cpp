#include "VLJobDragData.h"

#include "VLJobArchiveFiles.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLTemporaryFolder.h"
#include "VLTreeArchiver.h"

#include <QDir>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
const QString kSuggestedFileName = QStringLiteral("application/x-kde-suggestedfilename");
} // namespace

VLJobDragData::VLJobDragData(VLJobs* jobs, quint64 serial)
    : m_jobs(jobs)
    , m_serial(serial)
{}

VLJobDragData::~VLJobDragData()
{
    if (m_jobs && !m_urls.isEmpty()) {
        QStringList files;
        for (const QUrl& url : std::as_const(m_urls)) {
            files.append(url.toLocalFile());
        }
        Q_EMIT m_jobs->draggedFilesReleased(files);
    }
}

QStringList VLJobDragData::formats() const
{
    QStringList list = QMimeData::formats();
    list << kUriList << kSuggestedFileName;
    return list;
}

void VLJobDragData::keep()
{
    if (!m_kept && !m_written) {
        m_kept = archives();
    }
}

QVariant VLJobDragData::retrieveData(const QString& format, QMetaType type) const
{
    if (format == kSuggestedFileName) {
        const QString name = firstName();
        return name.isNull() ? QVariant() : QVariant(VLJobArchiveFiles::archiveFileBaseName(name).toUtf8() + ".twk");
    }
    if (format == kUriList) {
        if (!m_written) {
            m_written = true;
            m_urls = writeFiles();
        }
        QByteArray list;
        for (const QUrl& url : std::as_const(m_urls)) {
            list += url.toEncoded() + "\r\n";
        }
        return m_urls.isEmpty() ? QVariant() : QVariant(list);
    }
    return QMimeData::retrieveData(format, type);
}

QList<VLJobViewItem*> VLJobDragData::liveNodes() const
{
    if (!m_jobs || !m_jobs->isLiveNodeDrag(this)) {
        return {};
    }
    return VLJobs::topmostNodes(m_jobs->draggedNodes());
}

QString VLJobDragData::firstName() const
{
    if (m_kept) {
        return m_kept->isEmpty() ? QString() : m_kept->first().displayName;
    }
    const QList<VLJobViewItem*> nodes = liveNodes();
    return nodes.isEmpty() ? QString() : nodes.first()->displayName();
}

QList<VLJobDragData::Archive> VLJobDragData::archives() const
{
    if (m_kept) {
        return *m_kept;
    }
    QList<Archive> archives;
    for (const VLJobViewItem* node : liveNodes()) {
        QString error;
        QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*node, &error);
        if (bytes.isEmpty()) {
            VLLog::write(QStringLiteral("Unable to archive \"%1\": %2").arg(node->displayName(), error));
            continue;
        }
        archives.append({node->displayName(), std::move(bytes)});
    }
    return archives;
}

QList<QUrl> VLJobDragData::writeFiles() const
{
    const QList<Archive> all = archives();
    if (all.isEmpty()) {
        return {};
    }
    const std::optional<QString> folder = VLTemporaryFolder::freshSubfolder();
    if (!folder) {
        return {};
    }
    QList<QUrl> urls;
    for (const Archive& archive : all) {
        if (const std::optional<QString> name =
                VLJobArchiveFiles::writeArchiveBytes(archive.bytes, archive.displayName, *folder)) {
            urls.append(QUrl::fromLocalFile(QDir(*folder).filePath(*name)));
        }
    }
    return urls;
}
