#pragma once

#include "VLBuildFlavour.h"

#include "VLFieldEditorTextView.h"
#include "VLJobOutline.h"

#include <QPointer>
#include <QTreeView>

class QAction;
class VLJobs;

// The job list: one column of job row images drawn by the job tree controller, with its own selection bars ("blueBar"
// while the list has the keyboard focus in the active window, "grayBar" otherwise), disclosure triangles, drop
// highlight and drag image, an in-place title editor, Space to start or stop the timer and Right arrow to go to the
// task list. Rows are counted as the user sees them, top to bottom through expanded groups, which is what the stored
// row ("jobRow") means.
//
// F2 and Return open the title editor on the selected node. The context menu (a right click, the Menu key, Shift+F10)
// holds the commands handed in with `setContextMenuActions`; from the keyboard it opens at the selected row. An
// empty list tells in its middle how to begin.
//
// Drags carry the nodes of the selection; a drop is validated and performed by the job tree controller. Dragging
// nodes out to a file manager offers their archives as files, written when the receiver asks for them, also after
// the drag has ended here. The dragging and the drops are in VLJobOutlineViewDragging.cpp, the context menu and the
// empty list's words in VLJobOutlineViewMenu.cpp.
class VLJobOutlineView : public QTreeView, public VLJobOutline, public VLFieldEditorClient
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 20;
    static constexpr int kIndentation = 14;

    explicit VLJobOutlineView(QWidget* parent = nullptr);
    ~VLJobOutlineView() override;

    VLJobs* jobs() const;
    // Attaching a job tree controller makes this view the list it serves.
    void setModel(QAbstractItemModel* model) override;

    // VLOutlineExpansion, VLJobOutline.
    void expandItem(VLJobViewItem* item) override;
    void collapseItem(VLJobViewItem* item) override;
    QSizeF rowSizeForItem(const VLJobViewItem* item) const override;
    qreal indentationPerLevel() const override { return kIndentation; }
    bool isItemExpanded(const VLJobViewItem* item) const override;
    bool editingJobTitle() const override { return m_editingJobTitle; }
    const VLJobViewItem* editingItem() const override { return m_editingItem; }
    qreal devicePixelRatioForImages() const override { return devicePixelRatioF(); }
    VLJobViewItem* selectedItem() const override;
    QList<VLJobViewItem*> allSelectedItems() const override;
    void selectItems(const QList<VLJobViewItem*>& items, bool byExtendingSelection) override;

    // The visible row of `index`, or -1.
    int rowForIndex(const QModelIndex& index) const;
    int rowForItem(const VLJobViewItem* item) const;
    // The index at a visible row, or an invalid index.
    QModelIndex indexForRow(int row) const;
    int numberOfRows() const;
    // The first selected row, or -1.
    int selectedRow() const;
    // Selects exactly that row (no extension of the selection) and scrolls it into view.
    void selectRow(int row);

    // The title editor: opens on the node's row, grows with the text up to the column's edge, commits on Return and
    // when it loses the focus (an empty text keeps the old name), cancels on Escape. Every commit posts
    // VLSaveJobDataNotification. The second build has no such operation: a double click opens the editor itself,
    // and its commits post nothing.
#if !TARNWICK_SECOND_BUILD
    void startEditingTitleOfJobItem(VLJobViewItem* item);
#endif
    // Opens the title editor on the selected node (the current one of several); nothing without a selection.
    void renameSelectedItem();
    VLFieldEditorTextView* jobTitleEditor();
    void endDescriptionEditing() override;
    void cancelTitleEditing();

    QPointF mouseDownPoint() const
    {
        return m_mouseDownPoint;
    }
    // The picture shown under the mouse while rows are dragged, and where the mouse holds it.
    QImage dragImageForRows(const QList<int>& rows, QPoint* hotSpot) const;
    // Writes the archives of the dragged nodes into `folder` and answers their file names (none after a failure).
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder) const;

    // The commands of the context menu, in order; a separator action divides them. The actions stay their owner's.
    void setContextMenuActions(const QList<QAction*>& actions);
    QList<QAction*> contextMenuActions() const;
    // Where the keyboard's context menu opens, in the viewport: below the selected node's name, or at the top left.
    QPoint keyboardContextMenuPosition();
    // What the empty list says.
    static QString emptyListHint();

    // The row under the drop highlight: -1 for the whole view, -2 while there is none.
    int dropHighlightRow() const
    {
        return m_dropRow;
    }

public Q_SLOTS:
    void redrawCurrentRow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Opens the title editor on the node's row, with the text selected as the editor's placement gives it.
    void openTitleEditor(VLJobViewItem* item);
    struct Proposal
    {
        VLJobViewItem* item = nullptr; // nullptr: the root
        int childIndex = -1;           // -1: onto the item itself
        int highlightRow = -1;         // the row drawn as the target, -1 the whole view
        int lineY = -1;                // between rows: where the insertion line goes
        int lineLevel = 0;
    };
    Proposal proposalAt(const QPoint& position) const;
    // The bottom row: the last node of the top level, or its last visible descendant.
    QModelIndex lastVisibleIndex() const;
    bool hasRow(const QModelIndex& index) const;
    bool isActive() const;
    void updateEditorWidth();
    void nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes);
    void draggedFilesReleased(const QStringList& files);
    void clearDropHighlight();
    void drawDropHighlight(QPainter& painter) const;
    void drawEmptyListHint(QPainter& painter) const;
    // The level of the node at `index` as rows indent it: 0 for the top level.
    static int levelOf(const QModelIndex& index);

    QPointer<VLJobs> m_jobs;
    QList<QPointer<QAction>> m_contextMenuActions;
    QPointF m_mouseDownPoint;
    bool m_editingJobTitle = false;
    VLJobViewItem* m_editingItem = nullptr;
    VLFieldEditorTextView* m_editor = nullptr;
    int m_dropRow = -2;
    int m_dropLineY = -1;
    int m_dropLineLevel = 0;
};
