#pragma once

#include "VLJobGroup.h"

#include <QTreeView>

class VLJobs;

// The job list: a tree view over the job tree controller. Rows are counted as the user sees them, top to bottom
// through expanded groups, which is what the stored row ("jobRow") means.
class VLJobOutlineView : public QTreeView, public VLOutlineExpansion
{
    Q_OBJECT

public:
    explicit VLJobOutlineView(QWidget* parent = nullptr);

    VLJobs* jobs() const;

    void expandItem(VLJobViewItem* item) override;
    void collapseItem(VLJobViewItem* item) override;

    // The visible row of `index`, or -1.
    int rowForIndex(const QModelIndex& index) const;
    // The index at a visible row, or an invalid index.
    QModelIndex indexForRow(int row) const;
    int numberOfRows() const;
    // The selected row, or -1.
    int selectedRow() const;
    // Selects exactly that row (no extension of the selection) and scrolls it into view.
    void selectRow(int row);
};
