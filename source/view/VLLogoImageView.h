#pragma once

#include <QFrame>
#include <QImage>

// An editable image well: shows an image scaled to fit, takes a dropped image file (or image data) and Delete or
// Backspace to clear it. Every decoding goes through VLLogoImage's bounded reader. A change made by the user emits
// `imageChanged`; an image that cannot be taken emits `imageRefused` with the reason, and the view keeps what it had.
class VLLogoImageView : public QFrame
{
    Q_OBJECT

public:
    explicit VLLogoImageView(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    // Shows `image` without emitting (loading, reloading).
    void setImage(const QImage& image);

    // The user's actions: what a drop, the choose button and the Delete key do.
    bool takeFile(const QString& path);
    bool takeData(const QByteArray& data);
    void clearImage();

    QSize sizeHint() const override { return QSize(220, 140); }

Q_SIGNALS:
    void imageChanged();
    void imageRefused(const QString& reason, bool tooLarge);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool take(const QImage& image, const QString& error, bool tooLarge);

    QImage m_image;
    QImage m_scaled; // what is drawn, made when the image or the size changes
    QSize m_scaledFor;
    bool m_dropTarget = false;
};
