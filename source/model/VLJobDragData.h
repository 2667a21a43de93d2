#pragma once

#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <optional>

class VLJobViewItem;
class VLJobs;

// The data of a drag of nodes: the marker and the name at once; the archives only when a receiver asks for files,
// written into a fresh private folder. While the drag goes on they are made from the nodes being dragged. A receiver
// in another program may ask only after the drag has ended on this side (the X server's drop comes after the button
// is up); for that, the drag's end archives the nodes into this object (`keep`), which the platform keeps until the
// receiver is done. When it goes, the files it wrote are announced through `VLJobs::draggedFilesReleased`.
class VLJobDragData : public QMimeData
{
public:
    VLJobDragData(VLJobs* jobs, quint64 serial);
    ~VLJobDragData() override;

    QStringList formats() const override;
    // The drag has ended on this side: what it offers no longer depends on the tree.
    void keep();

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    struct Archive
    {
        QString displayName;
        QByteArray bytes;
    };

    QList<VLJobViewItem*> liveNodes() const;
    QString firstName() const;
    QList<Archive> archives() const;
    QList<QUrl> writeFiles() const;

    QPointer<VLJobs> m_jobs;
    quint64 m_serial;
    std::optional<QList<Archive>> m_kept;
    mutable bool m_written = false;
    mutable QList<QUrl> m_urls;
};
