#pragma once

#include <QCoreApplication>
#include <QPoint>

class QAction;
class QMenu;
class VLTaskTable;

// The task table's context menu: "New Task", "Delete Task", the four editors of the selected row ("Edit Time",
// "Edit Date", "Edit Note", "Edit Description" with F2) and the "Columns" submenu. A right click opens it at the
// pointer; the context menu key and Shift+F10 open it at the current cell, so that it appears where the keyboard
// user works, not where the pointer happens to rest. It is made on first use and kept; the items are validated each
// time it opens (an editor needs a selected row, the date and note editors their column shown).
class VLTaskTableMenu
{
    // The menu's texts are the table's.
    Q_DECLARE_TR_FUNCTIONS(VLTaskTable)

public:
    explicit VLTaskTableMenu(VLTaskTable& table);
    VLTaskTableMenu(const VLTaskTableMenu&) = delete;
    VLTaskTableMenu& operator=(const VLTaskTableMenu&) = delete;

    QMenu* menu() const;
    // Where the keyboard opens the menu, in global coordinates: under the current cell of the selected row, else
    // at the top of the rows.
    QPoint keyboardPosition() const;
    // Validates the items and shows the menu at `globalPosition`.
    void popUp(const QPoint& globalPosition);
    // The item of that object name ("newTask", "deleteTask", "editTime", "editDate", "editNote",
    // "editDescription"), or nullptr.
    QAction* action(const QString& name) const;

private:
    void validate() const;

    VLTaskTable& m_table;
    mutable QMenu* m_menu = nullptr;
};
