#pragma once

#include "VLBuildFlavour.h"
#include "VLJobOutlineView.h"
#include "VLJobViewItem.h"

#include <QTest>

// Opens the job list's title editor on `item` as each build lets a caller: through the operation in the first build,
// through a double click on the row's name in the second, which has no such operation.
inline void openTitleEditor(VLJobOutlineView* outline, VLJobViewItem* item)
{
#if TARNWICK_SECOND_BUILD
    const QModelIndex index = outline->indexForRow(outline->rowForItem(item));
    outline->scrollTo(index);
    const QRect cell = outline->visualRect(index);
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 40, cell.center().y()));
#else
    outline->startEditingTitleOfJobItem(item);
#endif
}
