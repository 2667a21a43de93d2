/*
 * Runs an image well in which files, raw bytes and dropped pixels all end in `take`, the one place
 * that either stores a new picture and emits `imageChanged` or emits `imageRefused`. `setImage`
 * below it stores silently and empties the scaled copy, which the next paint rebuilds for the
 * space at hand. A drop is only accepted and queued while the drag runs; its decoding happens on a
 * later turn of the event loop.
 */
#include "VLLogoImageView.h"

#include "VLLogoImage.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QTimer>

namespace {
// Only the first URL counts, and it must be a local file: a web link without image data is turned
// down. Whether that file holds an image is not known until it is decoded after the drop.
bool carriesImage(const QMimeData* mime)
{
    if (!mime) {
        return false;
    }
    if (mime->hasImage()) {
        return true;
    }
    const QList<QUrl> urls = mime->urls();
    return !urls.isEmpty() && urls.first().isLocalFile();
}
} // namespace

VLLogoImageView::VLLogoImageView(QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 100);
    setAccessibleName(tr("Invoice logo"));
}

void VLLogoImageView::setImage(const QImage& image)
{
    m_image = image;
    m_scaled = QImage();
    update();
}

// A null `image` is the sign of failure, whatever `error` says, and it returns before `setImage`.
bool VLLogoImageView::take(const QImage& image, const QString& error, bool tooLarge)
{
    if (image.isNull()) {
        Q_EMIT imageRefused(error, tooLarge);
        return false;
    }
    setImage(image);
    Q_EMIT imageChanged();
    return true;
}

bool VLLogoImageView::takeFile(const QString& path)
{
    const VLLogoImage::Decoded decoded = VLLogoImage::decodeFile(path);
    return take(decoded.image, decoded.error, decoded.tooLarge);
}

bool VLLogoImageView::takeData(const QByteArray& data)
{
    const VLLogoImage::Decoded decoded = VLLogoImage::decodeData(data);
    return take(decoded.image, decoded.error, decoded.tooLarge);
}

void VLLogoImageView::clearImage()
{
    if (m_image.isNull()) {
        return;
    }
    setImage(QImage());
    Q_EMIT imageChanged();
}

void VLLogoImageView::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(6, 6, -6, -6);
    if (m_image.isNull()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, tr("Drop an image here"));
    } else {
        const qreal ratio = devicePixelRatioF();
        // Counted in device pixels and never above the image's own size, so small logos are not
        // blown up. A 1000 x 500 image in a 208 x 128 area at ratio 2 fits 416 x 256, giving 416 x
        // 208, drawn as 208 x 104 points.
        const QSize target = m_image.size().scaled(area.size() * ratio, Qt::KeepAspectRatio).boundedTo(m_image.size());
        if (m_scaled.isNull() || m_scaledFor != target) {
            m_scaled = m_image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            m_scaled.setDevicePixelRatio(ratio);
            m_scaledFor = target;
        }
        const QSizeF shown = m_scaled.deviceIndependentSize();
        const QPointF at(area.x() + (area.width() - shown.width()) / 2,
                         area.y() + (area.height() - shown.height()) / 2);
        painter.drawImage(at, m_scaled);
    }
    if (m_dropTarget || hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), m_dropTarget ? 3 : 1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(contentsRect().adjusted(1, 1, -2, -2));
    }
}

void VLLogoImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clearImage();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void VLLogoImageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(event);
}

void VLLogoImageView::dragEnterEvent(QDragEnterEvent* event)
{
    if (carriesImage(event->mimeData())) {
        event->acceptProposedAction();
        m_dropTarget = true;
        update();
    }
}

void VLLogoImageView::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesImage(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void VLLogoImageView::dropEvent(QDropEvent* event)
{
    // Cleared before the check, so a refused drop loses the thick frame too.
    m_dropTarget = false;
    update();
    const QMimeData* mime = event->mimeData();
    if (!carriesImage(mime)) {
        return;
    }
    event->acceptProposedAction();
    // Decoding, writing and a possible alert wait for the next turn: the drag's own event loop must end first.
    const QList<QUrl> urls = mime->urls();
    // A local file wins over image data when the drop carries both.
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        const QString path = urls.first().toLocalFile();
        QTimer::singleShot(0, this, [this, path] { takeFile(path); });
    } else {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int
        // holds. Exactly `kMaxPixels` still passes.
        const bool tooLarge = qint64(image.width()) * image.height() > VLLogoImage::kMaxPixels;
        // The image is captured by value because the mime data may be gone by then; with `this` as
        // context, the call is dropped if the view is destroyed first.
        QTimer::singleShot(0, this, [this, image, tooLarge] {
            take(tooLarge ? QImage() : image, tooLarge ? tr("The image is too large for a logo.") : QString(),
                 tooLarge);
        });
    }
}
