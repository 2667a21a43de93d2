#pragma once

#include <QCoreApplication>

class QFont;
class QMenu;
class VLTaskTable;

// The task table's optional columns, date and note: each is shown or hidden through the header's "Columns" menu and
// comes back in its place, the date just after the time and the note just before the description. The table keeps
// the two visibility flags; the menu is made on first use and kept.
//
// The columns fit the table's width: the description takes what the others leave. In a narrow table the
// description gives way first, down to the header's least section; then time, date and note shrink, each towards
// the least width its content needs (the time text with its margins, the widest date, the note symbol), so a figure
// is never cut while there is room for it; narrower than all of that, the rows scroll sideways. The time column's width
// that the user dragged is its natural width.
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
    // Sets the widths of time, date and note for the table's present width (see above).
    void fitToWidth();
    // The date column's width when there is room and the least its dates need, for the format the table set it
    // for; a format change while the column is hidden leaves them, so it shows again as it was.
    void setDateWidths(int natural, int least);
    // The least width of each column's content in `font` (the date in format `format`).
    static int leastTimeWidth(const QFont& font);
    static int leastDateWidth(int format, const QFont& font);
    static constexpr int kLeastNoteWidth = 24;

private:
    void updateColumnMenu() const;

    VLTaskTable& m_table;
    mutable QMenu* m_columnMenu = nullptr;
    // The time column's width when there is room: the shipped one until the user drags it.
    int m_timeWidth = 76;
    int m_dateWidth = 70;
    int m_leastDateWidth = 70;
    // The time width this class set last; -1 before the first fitting.
    int m_fittedTimeWidth = -1;
};
