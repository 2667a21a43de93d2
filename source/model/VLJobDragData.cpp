/*
 * Answers a receiver's requests for the data of a node drag at the moment they come. retrieveData
 * is the entry: the file list goes through writeFiles and Direct Save through saveDirectly, and
 * both take their bytes from archives(), which prefers the kept copy and otherwise reads the live
 * tree. Results are cached in mutable members, since Qt's call is const and a receiver may ask
 * more than once. offerDirectSave and keep need the live nodes, so both must run before the
 * controller forgets them.
 */
#include "VLJobDragData.h"

#include "VLDirectSave.h"
#include "VLDirectSaveWindow.h"
#include "VLJobArchiveFiles.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLTemporaryFolder.h"
#include "VLTreeArchiver.h"

#include <QDir>
#include <QSysInfo>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
const QString kSuggestedFileName = QStringLiteral("application/x-kde-suggestedfilename");
const QString kDirectSave = QString::fromLatin1(VLDirectSave::type);
const QString kArchiveSuffix = QStringLiteral(".twk");
} // namespace

VLJobDragData::VLJobDragData(VLJobs* jobs, quint64 serial)
    : m_jobs(jobs)
    , m_serial(serial)
{}

VLJobDragData::~VLJobDragData()
{
    if (m_directSave) {
        m_directSave->withdraw();
    }
    // The job list may be gone before the platform lets go of the data; the guarded pointer is
    // then null and nothing is announced. Files written by Direct Save never enter m_urls, so they
    // are not announced either.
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
    // These are computed on request and never stored in the base class, which therefore would not
    // list them.
    list << kUriList << kSuggestedFileName;
    if (m_directSave) {
        list << kDirectSave;
    }
    return list;
}

void VLJobDragData::offerDirectSave(std::unique_ptr<VLDirectSaveWindow> window)
{
    const QByteArray name = suggestedFileName();
    // On this return the window is destroyed with the parameter, and m_directSave stays null, so
    // formats() leaves the type out.
    if (!window || name.isEmpty()) {
        return;
    }
    m_directSave = std::move(window);
    m_directSave->offer(name);
}

void VLJobDragData::keep()
{
    // Once the file list has been written, later requests for it are answered from m_urls and need
    // no archives. An empty result counts as kept too.
    if (!m_kept && !m_written) {
        m_kept = archives();
    }
}

QVariant VLJobDragData::retrieveData(const QString& format, QMetaType type) const
{
    if (format == kSuggestedFileName) {
        const QByteArray name = suggestedFileName();
        return name.isEmpty() ? QVariant() : QVariant(name);
    }
    if (format == kDirectSave && m_directSave) {
        // Zero means not answered yet. saveDirectly reads the destination from the window, so the
        // withdrawal has to follow it.
        if (!m_directSaveAnswer) {
            m_directSaveAnswer = saveDirectly();
            m_directSave->withdraw();
        }
        return QByteArray(1, m_directSaveAnswer);
    }
    if (format == kUriList) {
        if (!m_written) {
            // Set before the attempt and whatever its outcome: a failed write is not tried again,
            // and later requests get the same invalid value.
            m_written = true;
            m_urls = writeFiles();
        }
        QByteArray list;
        for (const QUrl& url : std::as_const(m_urls)) {
            // The URI list format ends every line with CR LF, the last one included.
            list += url.toEncoded() + "\r\n";
        }
        return m_urls.isEmpty() ? QVariant() : QVariant(list);
    }
    return QMimeData::retrieveData(format, type);
}

QList<VLJobViewItem*> VLJobDragData::liveNodes() const
{
    // The controller holds bare node pointers, so they are fetched only after it confirms that
    // this very drag is still alive.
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

QByteArray VLJobDragData::suggestedFileName() const
{
    const QString name = firstName();
    // Only a null name means that there are no nodes; a title that is empty but not null still
    // gets a file name.
    return name.isNull() ? QByteArray()
                         : VLJobArchiveFiles::archiveFileBaseName(name).toUtf8() + kArchiveSuffix.toUtf8();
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
        // A node that cannot be archived is logged and left out while the others go on. If A fails
        // among A, B and C, the list starts with B.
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
            // The URL uses the name that was actually written, which can differ from the display
            // name.
            urls.append(QUrl::fromLocalFile(QDir(*folder).filePath(*name)));
        }
    }
    return urls;
}

char VLJobDragData::saveDirectly() const
{
    const QByteArray uri = m_directSave->destination();
    const auto destination = VLDirectSave::destinationOf(uri, QSysInfo::machineHostName());
    if (const auto* refusal = std::get_if<VLDirectSave::Answer>(&destination)) {
        // Encoded as a URI is, so that whatever the receiver sent stays on one line of the log.
        VLLog::write(QStringLiteral("Not writing the dragged jobs to \"%1\"")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(uri.left(1024)), "/:@"))));
        return char(*refusal);
    }
    const auto& [folder, fileName] = std::get<VLDirectSave::Destination>(destination);
    const QList<Archive> all = archives();
    if (all.isEmpty()) {
        return char(VLDirectSave::Answer::Error);
    }
    // The first archive under the receiver's name, the others beside it under their own; each counts up where the
    // name is taken, and always ends in ".twk".
    const QString receiverBase = fileName.endsWith(kArchiveSuffix) ? fileName.chopped(kArchiveSuffix.size()) : fileName;
    bool wroteAny = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // A receiver's "Plan.twk" arrives here as "Plan", because writeArchiveBytes adds the
        // suffix itself.
        const QString name = i == 0 ? receiverBase : all[i].displayName;
        // The call stands left of the "or" so that it runs for each archive; with the operands
        // swapped, the first success would skip the rest.
        wroteAny = VLJobArchiveFiles::writeArchiveBytes(all[i].bytes, name, folder).has_value() || wroteAny;
    }
    // Nothing written: the receiver may still copy the files offered by URI, and report what goes wrong.
    return char(wroteAny ? VLDirectSave::Answer::Success : VLDirectSave::Answer::Failure);
}
