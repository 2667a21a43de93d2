#pragma once

#include <QAbstractButton>
#include <QImage>

// A button of the bottom bar, drawn from named artwork: its image, optionally a pressed image, and a picture of its
// own for the disabled state. Disabled with a disabled picture it shows only that picture, whole, at its top-left
// corner; disabled without one it shows its image the way the style greys out disabled icons.
//
// Images are looked up by name (VLImages::named) at every paint, so that the names can change freely (the timer
// button swaps its image ten times a second while timing) and every device pixel ratio is served. Clicks, enabling,
// shortcuts and the clicked signal are those of QAbstractButton. Tab reaches it and Space presses it, with a ring in
// the highlight colour while it has the focus; a click never takes the focus, which stays in the list the user works
// in.
class VLBottomButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit VLBottomButton(QWidget* parent = nullptr);

    void setImageName(const QString& name);
    const QString& imageName() const { return m_imageName; }
    // Shown while the button is held down; empty: the image, darkened.
    void setAlternateImageName(const QString& name);
    const QString& alternateImageName() const { return m_alternateImageName; }
    // Sets the disabled picture from the artwork of that name; empty removes it.
    void setDisabledImageName(const QString& name);
    const QString& disabledImageName() const { return m_disabledImageName; }
    // Sets a disabled picture directly (a null image removes it); the name is then empty.
    void setDisabledImage(const QImage& image);
    // The picture drawn while disabled; null when there is none.
    QImage disabledImage() const;

    // What a screen reader says of the button, and its tool tip: the name ("Start Timer") and, when not empty, a
    // description of what it acts on (the running job), on the tool tip's second line. Assistive technology is told
    // of each change.
    void setAccessibleTexts(const QString& name, const QString& description = QString());

    // The image's natural size.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void drawRect(QPainter& painter);
    QImage image(const QString& name) const;

    QString m_imageName;
    QString m_alternateImageName;
    QString m_disabledImageName;
    QImage m_disabledImage;
};
