#pragma once

#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class VLDirectSaveWindow;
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
    // Offers Direct Save through `window` (the drag's nodes known, before the drag starts): the first node's file
    // name is suggested at once. Without nodes nothing is offered.
    void offerDirectSave(std::unique_ptr<VLDirectSaveWindow> window);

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
    QByteArray suggestedFileName() const; // the first node's archive's, empty without nodes
    QList<Archive> archives() const;
    QList<QUrl> writeFiles() const;
    char saveDirectly() const;

    QPointer<VLJobs> m_jobs;
    quint64 m_serial;
    std::optional<QList<Archive>> m_kept;
    mutable bool m_written = false;
    mutable QList<QUrl> m_urls;
    std::unique_ptr<VLDirectSaveWindow> m_directSave;
    mutable char m_directSaveAnswer = 0; // once answered, the same answer again: nothing is written twice
};
