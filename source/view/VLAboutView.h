#pragma once

#include "VLAccessibleView.h"

#include <QWidget>

class QPainter;

// The whole content of the about box: the application icon, the product name, the version of this build, a rights
// notice and the credits of the libraries the program links, each at a fixed place in a white field. The view is
// drawn top-down (origin at the top left); text positions are the top-left corners of the text. A screen reader
// reads the name and version as its name, the notice and the credits as its description.
class VLAboutView : public QWidget, public VLAccessibleView
{
    Q_OBJECT

public:
    explicit VLAboutView(QWidget* parent = nullptr);

    // What this build says about itself.
    static QString applicationVersion();
    static QString defaultCopyrightInfo();
    static QString defaultCredits();

    // An empty notice leaves its line empty; the rest draws as always.
    QString copyrightInfo() const { return m_copyrightInfo; }
    void setCopyrightInfo(const QString& text);
    QString credits() const { return m_credits; }
    void setCredits(const QString& text);

    // The family of the product name: "Arial" in bold when installed, else the bold system font.
    static QFont productNameFont();

    QSize sizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleText(QAccessible::Text kind) const override;
    // Draws everything that intersects `dirty`, in the order: background, icon, name, version, notice, credits.
    void drawRect(QPainter& painter, const QRectF& dirty) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_copyrightInfo;
    QString m_credits;
};
