/*
 * Shows the job tree and translates between model indexes and row numbers as displayed. The row
 * methods walk from the first top-level index with `indexBelow`, so children of collapsed groups
 * are not counted and a lookup takes longer the further down it goes. No row number is cached: one
 * holds only until a group expands or collapses or the model changes.
 */
#include "VLJobOutlineView.h"

#include "VLJobs.h"

#include <QHeaderView>

VLJobOutlineView::VLJobOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // The outline column keeps the width the layout gives it.
    header()->setStretchLastSection(true);
}

VLJobs* VLJobOutlineView::jobs() const
{
    // Null before a model is set, or when it is not a VLJobs; expanding and collapsing then do
    // nothing.
    return qobject_cast<VLJobs*>(model());
}

void VLJobOutlineView::expandItem(VLJobViewItem* item)
{
    if (VLJobs* j = jobs()) {
        expand(j->indexForItem(item));
    }
}

void VLJobOutlineView::collapseItem(VLJobViewItem* item)
{
    if (VLJobs* j = jobs()) {
        collapse(j->indexForItem(item));
    }
}

int VLJobOutlineView::rowForIndex(const QModelIndex& target) const
{
    if (!target.isValid() || !model()) {
        return -1;
    }
    int row = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i), ++row) {
        if (i == target) {
            return row;
        }
    }
    return -1;
}

QModelIndex VLJobOutlineView::indexForRow(int row) const
{
    if (row < 0 || !model()) {
        return {};
    }
    // With visible rows A, B and C, row 2 steps twice to C; row 3 steps past the end and returns
    // an invalid index.
    QModelIndex i = model()->index(0, 0);
    for (int r = 0; i.isValid() && r < row; ++r) {
        i = indexBelow(i);
    }
    return i;
}

int VLJobOutlineView::numberOfRows() const
{
    if (!model()) {
        return 0;
    }
    int rows = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i)) {
        ++rows;
    }
    return rows;
}

int VLJobOutlineView::selectedRow() const
{
    if (!selectionModel()) {
        return -1;
    }
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : rowForIndex(selected.first());
}

void VLJobOutlineView::selectRow(int row)
{
    const QModelIndex index = indexForRow(row);
    if (!index.isValid() || !selectionModel()) {
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}
