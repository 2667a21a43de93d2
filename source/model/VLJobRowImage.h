#pragma once

#include <QFont>
#include <QImage>
#include <QString>

class VLJob;
class VLJobOutline;
class VLJobViewItem;

// The job list's row images, drawn off screen with Qt Gui only: a node's icon, its name fitted to the room, and the
// running dot when the node is the job being timed or a collapsed group that hides it. Metrics and images use a fixed
// 96 dpi, so that a row looks the same on every screen; the list's geometry and expansion come from the outline.
class VLJobRowImage
{
public:
    struct FittedName
    {
        QString text;
        qreal kerning = 0; // letter spacing, 0 or negative
    };
    // The name as it is drawn in `room` points with `font`: unchanged when it fits, else tightened by the least
    // multiple of 0.025 (down to -0.25) that makes it fit, else cut between whole characters with "..." appended.
    static FittedName fitName(const QString& name, const QFont& font, qreal room);
    static QFont rowFont(bool bold);
    // The row image of `item`; null for nullptr. Reads the geometry and expansion of `outline` (a 200 x 20 row and
    // nothing expanded without one); `activeJob` is the job being timed, or nullptr.
    static QImage imageForItem(const VLJobViewItem* item, bool selected, const VLJobOutline* outline,
                               const VLJob* activeJob);
};
