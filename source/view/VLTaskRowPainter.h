#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class QPainter;
class QPaintDevice;
class VLCalendarFormatter;
class VLTask;
class VLTaskTimeEditor;

// How a row of the task table looks: the background (the selection's colour, white, or a stripe on every other
// row), the time, the date, the description fitted to its cell and the note symbol; the row's picture (its texts
// alone, on a clear ground) and the drag picture made from it; the drop indicator. The table gathers what the look
// depends on (`Context`) and the cells of the row, and this draws them.
class VLTaskRowPainter
{
public:
    // What a row's look depends on besides its task and its cells, gathered once per paint.
    struct Context
    {
        QFont font;
        bool active = false;
        bool dateShown = false;
        bool noteShown = false;
        QColor stripe;
        QColor segmentColor;
        int descriptionEditorRow = -1;
        std::shared_ptr<VLCalendarFormatter> dateFormatter;
        QImage note;
    };
    // The cells of one row (the row's own coordinates or the viewport's).
    struct Cells
    {
        QRect row;
        QRect time;
        QRect date;
        QRect note;
        QRect description;
        Cells translated(const QPoint& offset) const;
    };
    // A description fitted to a cell: unchanged, tightened (negative letter spacing, never below -0.25) or cut and
    // ended with "..." ("..." alone when even that does not fit).
    struct FittedText
    {
        QString text;
        qreal spacing = 0.0;
    };

    // The rows' font: the system font at 11.5 points for `device`.
    static QFont rowFont(const QPaintDevice* device);
    static FittedText fitDescription(const QString& description, const QFont& font, int cellWidth);
    // The stripe of every other row, for the graphite appearance or the blue one.
    static QColor stripeColour(bool graphite);
    // A light form of the highlight, so that the black digits over it stay readable.
    static QColor segmentColour(const QColor& highlight);

    // Draws the row `row` of `task`; `timeEditor`, when given, draws the time cell as it is being edited.
    static void drawRow(QPainter& painter, const VLTask& task, int row, bool selected, const Cells& cells,
                        const Context& context, const VLTaskTimeEditor* timeEditor);
    // Draws the row's picture: its texts on the cell bottoms, the description left out unless `withDescription`.
    static void drawPicture(QPainter& painter, const VLTask& task, const Cells& cells, const Context& context,
                            bool withDescription);
    // A clear image of `size` points for `ratio` device pixels per point.
    static QImage clearImage(const QSize& size, qreal ratio);
    // The drag picture of the row at `rowArea`: a rounded, lightly tinted box with `rowPicture` faded over it, one
    // point larger on every side. `hotSpot` is where `pointer` (in the coordinates of `rowArea`) lies in it when the
    // picture lies exactly over the row.
    static QImage dragPicture(const QRect& rowArea, qreal ratio, const QImage& rowPicture, const QPoint& pointer,
                              QPoint* hotSpot);
    // The line with a ring at its start that shows where dropped rows land, at `y` across `width`.
    static void drawDropIndicator(QPainter& painter, int y, int width);
};
