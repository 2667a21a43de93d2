/*
 * Draws a push button entirely from named images and leaves the click logic to QAbstractButton.
 * The setters store names and ask for a repaint; the images are fetched while painting, where
 * drawRect chooses one by state and paintEvent adds the focus ring on top. Each state has a
 * fallback, so a missing disabled or pressed picture is derived from the normal image.
 */
#include "VLBottomButton.h"

#include "VLImages.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

VLBottomButton::VLBottomButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VLBottomButton::setImageName(const QString& name)
{
    if (name == m_imageName) {
        return;
    }
    const auto sizeOf = [](const QString& image) {
        return image.isEmpty() ? QSize() : VLImages::naturalSize(image);
    };
    // The parent is told of a new size hint only when the natural size differs, so swapping
    // between images of equal size costs a repaint and no layout pass.
    const bool resized = sizeOf(name) != sizeOf(m_imageName);
    m_imageName = name;
    if (resized) {
        updateGeometry();
    }
    update();
}

void VLBottomButton::setAlternateImageName(const QString& name)
{
    m_alternateImageName = name;
    update();
}

void VLBottomButton::setDisabledImageName(const QString& name)
{
    m_disabledImageName = name;
    // Name and direct picture exclude each other: each setter clears the other's value, as
    // disabledImage would otherwise prefer a leftover name.
    m_disabledImage = QImage();
    update();
}

void VLBottomButton::setDisabledImage(const QImage& image)
{
    m_disabledImageName.clear();
    m_disabledImage = image;
    update();
}

QImage VLBottomButton::disabledImage() const
{
    if (!m_disabledImageName.isEmpty()) {
        return image(m_disabledImageName);
    }
    return m_disabledImage;
}

QImage VLBottomButton::image(const QString& name) const
{
    return name.isEmpty() ? QImage() : VLImages::named(name, devicePixelRatioF());
}

void VLBottomButton::setAccessibleTexts(const QString& name, const QString& description)
{
    // Called on every frame of a running button: a screen reader hears of a change only when there is one.
    if (name == accessibleName() && description == accessibleDescription()) {
        return;
    }
    setAccessibleName(name);
    setAccessibleDescription(description);
    setToolTip(description.isEmpty() ? name : name + QLatin1Char('\n') + description);
}

QSize VLBottomButton::sizeHint() const
{
    const QSize natural = m_imageName.isEmpty() ? QSize() : VLImages::naturalSize(m_imageName);
    // The fallback also covers a name for which no valid size is found, so the button keeps a
    // usable width in the bar.
    return natural.isValid() ? natural : QSize(24, 24);
}

void VLBottomButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawRect(painter);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.85f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path. On a 24 × 24 button the path runs from
        // 1 to 23, and the ring ends exactly at the edge instead of being clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void VLBottomButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void VLBottomButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

// Disabled is decided first, so a disabled button never shows as pressed or checked. With no image
// for the state and no normal image, nothing is drawn.
void VLBottomButton::drawRect(QPainter& painter)
{
    if (!isEnabled()) {
        const QImage disabled = disabledImage();
        if (!disabled.isNull()) {
            painter.drawImage(QPointF(0, 0), disabled);
            return;
        }
        const QImage normal = image(m_imageName);
        if (!normal.isNull()) {
            QStyleOption option;
            option.initFrom(this);
            const QPixmap greyed = style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(normal), &option);
            painter.drawPixmap(QPointF(0, 0), greyed);
        }
        return;
    }
    // A checked button looks the same as one held down.
    const bool down = isDown() || isChecked();
    const QImage alternate = down ? image(m_alternateImageName) : QImage();
    if (!alternate.isNull()) {
        painter.drawImage(QPointF(0, 0), alternate);
        return;
    }
    QImage normal = image(m_imageName);
    if (normal.isNull()) {
        return;
    }
    if (down) {
        // No pressed artwork: the image darkened where it is opaque, so the press still shows.
        normal = normal.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter darken(&normal);
        // SourceAtop leaves the image's alpha as it is, so transparent parts stay clear. Black at
        // 70 of 255 takes about 27 % off: an opaque channel value of 200 becomes about 145.
        darken.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // The painter works in device-independent units: a 48 × 48 pixel image at ratio 2 is
        // filled as 24 × 24.
        darken.fillRect(QRectF(QPointF(0, 0), normal.deviceIndependentSize()), QColor(0, 0, 0, 70));
    }
    painter.drawImage(QPointF(0, 0), normal);
}
