#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

// The grey desk of the invoice preview: the document of a scroll area, it draws a white sheet of the paper size
// with a soft shadow and holds the page view (its only child) where the printable area lies on the sheet. The sheet
// stays centred in the visible area while it fits and keeps a 10-point margin at the left and top when it does not;
// the desk is 20 points larger than the sheet, so the scroll area scrolls over it.
class VLPDFReportBgView : public QWidget
{
    Q_OBJECT

public:
    // Where things go for a visible area `visible`, paper `paper` and printable rectangle `imageable` (paper
    // coordinates, origin at the bottom-left of the sheet).
    struct Placement
    {
        QSize deskSize;
        QPointF sheetOffset;
        QPoint pageViewOrigin;
    };
    static Placement placement(QSizeF visible, QSizeF paper, QRectF imageable);

    // Puts itself into `scrollArea` and follows the size of its visible area.
    explicit VLPDFReportBgView(QScrollArea* scrollArea);

    QSizeF pageSize() const { return m_pageSize; }
    // Stores the paper size and places the sheet and the page view anew.
    void setPageSize(QSizeF size);
    // Computes the desk's size from the visible area and places the page view; the argument is ignored.
    void setFrameSize(QSizeF ignored = QSizeF());
    QRectF sheetRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Placement currentPlacement() const;

    // The scroll area's visible part; watched by itself, so that no call reaches a scroll area being destroyed.
    QPointer<QWidget> m_viewport;
    QSizeF m_pageSize;
};
