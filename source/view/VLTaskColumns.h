#pragma once

#include <QCoreApplication>

class QMenu;
class VLTaskTable;

// The task table's optional columns, date and note: each is shown or hidden through the header's "Columns" menu and
// comes back in its place, the date just after the time and the note just before the description. The table keeps
// the two visibility flags; the menu is made on first use and kept.
class VLTaskColumns
{
    // The menu's texts are the table's.
    Q_DECLARE_TR_FUNCTIONS(VLTaskTable)

public:
    explicit VLTaskColumns(VLTaskTable& table);
    VLTaskColumns(const VLTaskColumns&) = delete;
    VLTaskColumns& operator=(const VLTaskColumns&) = delete;

    // The "Columns" menu with its "Date" and "Note" items checked as the columns show.
    QMenu* columnMenu() const;
    void toggleDateColumn();
    void toggleNoteColumn();

private:
    void updateColumnMenu() const;

    VLTaskTable& m_table;
    mutable QMenu* m_columnMenu = nullptr;
};
