#pragma once

#include "VLJobGroup.h"

#include <QList>
#include <QSizeF>

// What the job tree controller needs from the job list it serves: the row geometry and expansion that the row images
// depend on, the title editor's state, and the selection in row order. The list view implements it; model tests use
// a small fake.
class VLJobOutline : public VLOutlineExpansion
{
public:
    // The size of the row that shows `item` (the whole row, from the list's left edge).
    virtual QSizeF rowSizeForItem(const VLJobViewItem* item) const = 0;
    virtual qreal indentationPerLevel() const = 0;
    virtual bool isItemExpanded(const VLJobViewItem* item) const = 0;
    // True while the title editor is open.
    virtual bool editingJobTitle() const = 0;
    // The node whose title is being edited, or nullptr.
    virtual const VLJobViewItem* editingItem() const = 0;
    virtual qreal devicePixelRatioForImages() const { return 1.0; }

    // The item of the selected row (the first one), or nullptr.
    virtual VLJobViewItem* selectedItem() const = 0;
    // The items of every selected row, in ascending row order.
    virtual QList<VLJobViewItem*> allSelectedItems() const = 0;
    // Without extending, clears the selection first; then selects the row of each item that has one.
    virtual void selectItems(const QList<VLJobViewItem*>& items, bool byExtendingSelection) = 0;
};
