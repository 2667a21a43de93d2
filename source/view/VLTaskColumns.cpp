/*
 * Shows, hides and sizes the task table's columns through its horizontal header. A toggle changes
 * the header section, then the table's visibility flag, and then calls fitToWidth, which reads
 * those flags to know which columns take part; the flag therefore has to be set first. fitToWidth
 * also remembers the time width it set, and a different width found on the next call counts as
 * dragged by the user.
 */
#include "VLTaskColumns.h"

#include "VLDateFormatTable.h"
#include "VLTaskRowPainter.h"
#include "VLTaskTable.h"
#include "VLTaskTimeEditor.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
using Field = VLTaskTable::Field;
} // namespace

VLTaskColumns::VLTaskColumns(VLTaskTable& table)
    : m_table(table)
{}

int VLTaskColumns::leastTimeWidth(const QFont& font)
{
    return VLTaskTimeEditor::boxWidth(font);
}

int VLTaskColumns::leastDateWidth(int format, const QFont& font)
{
    // The text stands 2 in from the left; as much again on the right.
    return int(std::ceil(VLDateFormatTable::widestDateWidth(format, QFontMetricsF(font)))) + 4;
}

// Only stores the widths; they take effect with the next fitToWidth.
void VLTaskColumns::setDateWidths(int natural, int least)
{
    m_dateWidth = natural;
    m_leastDateWidth = least;
}

void VLTaskColumns::fitToWidth()
{
    QHeaderView* header = m_table.horizontalHeader();
    // The header has no sections to size until the table has a model with these columns.
    if (header->count() <= VLTaskTable::columnOf(Field::Description)) {
        return;
    }
    // A time width other than the one last set here was dragged by the user: it is the natural one from now on.
    const int timeColumn = VLTaskTable::columnOf(Field::Time);
    if (m_fittedTimeWidth >= 0 && header->sectionSize(timeColumn) != m_fittedTimeWidth) {
        m_timeWidth = header->sectionSize(timeColumn);
    }
    const QFont font = VLTaskRowPainter::rowFont(m_table.viewport());
    struct Part
    {
        int column;
        int natural;
        int least;
    };
    std::vector<Part> parts{{timeColumn, m_timeWidth, leastTimeWidth(font)}};
    if (m_table.isDateColumnVisible()) {
        parts.push_back({VLTaskTable::columnOf(Field::Date), m_dateWidth, m_leastDateWidth});
    }
    if (m_table.isNoteColumnVisible()) {
        parts.push_back({VLTaskTable::columnOf(Field::Note), 40, kLeastNoteWidth});
    }
    int natural = 0;
    int slack = 0;
    for (Part& part : parts) {
        // A column whose natural width is below its least, such as a time column dragged very
        // narrow, keeps the natural one. This also keeps every column's share of the slack from
        // going negative.
        part.least = std::min(part.least, part.natural);
        natural += part.natural;
        slack += part.natural - part.least;
    }
    // What the description cannot give any more, the others give, each in proportion to what it can spare.
    const int wanted = natural + header->minimumSectionSize() - m_table.viewport()->width();
    // Say time is 76 (least 60), date 70 (least 70) and note 40 (least 24), which makes 186 with a
    // slack of 32. With a least section of 30 and a viewport of 200, 186 + 30 - 200 = 16 pixels
    // are missing. Time and note give 8 each, and the description is left with exactly 30. At a
    // viewport of 176, 40 are missing, more than the slack, and the rows scroll.
    const int excess = std::clamp(wanted, 0, slack);
    // Narrower still than every column's least: the description keeps its least and the rows scroll sideways, so
    // that nothing is cut for good.
    const bool scrolls = wanted > slack;
    const int description = VLTaskTable::columnOf(Field::Description);
    const QHeaderView::ResizeMode mode = scrolls ? QHeaderView::Fixed : QHeaderView::Stretch;
    if (header->sectionResizeMode(description) != mode) {
        header->setSectionResizeMode(description, mode);
    }
    // A section in Stretch mode cannot be resized from code, so the mode has to be Fixed before
    // this.
    if (scrolls) {
        header->resizeSection(description, header->minimumSectionSize());
    }
    m_table.setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    int given = 0;
    std::vector<int> widths;
    for (const Part& part : parts) {
        // The division rounds down, so the shares can add up to less than the excess: with 16 and
        // 16 to spare and 15 missing, each gives 7 and one pixel remains. The check also avoids
        // dividing by zero when no column can shrink.
        const int share = slack > 0 ? (part.natural - part.least) * excess / slack : 0;
        widths.push_back(part.natural - share);
        given += share;
    }
    // Takes the pixels lost to rounding from the first columns that still have room. As the excess
    // is at most the slack, there is always enough room for them.
    for (size_t i = 0; i < parts.size() && given < excess; ++i) {
        const int more = std::min(excess - given, widths[i] - parts[i].least);
        widths[i] -= more;
        given += more;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (header->sectionSize(parts[i].column) != widths[i]) {
            header->resizeSection(parts[i].column, widths[i]);
        }
    }
    // The time column is always the first part, so the front entry is its width.
    m_fittedTimeWidth = widths.front();
}

QMenu* VLTaskColumns::columnMenu() const
{
    if (!m_columnMenu) {
        VLTaskTable* table = &m_table;
        m_columnMenu = new QMenu(tr("Columns"), table);
        m_columnMenu->setObjectName(QStringLiteral("columnMenu"));
        QAction* date = m_columnMenu->addAction(tr("Date"), table, &VLTaskTable::toggleDateColumn);
        date->setObjectName(QStringLiteral("toggleDateColumn"));
        date->setCheckable(true);
        QAction* note = m_columnMenu->addAction(tr("Note"), table, &VLTaskTable::toggleNoteColumn);
        note->setObjectName(QStringLiteral("toggleNoteColumn"));
        note->setCheckable(true);
        // The flags can change between two openings of a kept menu, so the checks are brought up
        // to date each time it is about to show.
        QObject::connect(m_columnMenu, &QMenu::aboutToShow, table, [this] { updateColumnMenu(); });
    }
    updateColumnMenu();
    return m_columnMenu;
}

void VLTaskColumns::updateColumnMenu() const
{
    if (!m_columnMenu) {
        return;
    }
    // The actions are found by position, so Date has to stay the first and Note the second item
    // added in columnMenu.
    const QList<QAction*> actions = m_columnMenu->actions();
    actions.at(0)->setChecked(m_table.isDateColumnVisible());
    actions.at(1)->setChecked(m_table.isNoteColumnVisible());
}

void VLTaskColumns::toggleDateColumn()
{
    QHeaderView* header = m_table.horizontalHeader();
    const int dateColumn = VLTaskTable::columnOf(Field::Date);
    if (m_table.isDateColumnVisible()) {
        header->hideSection(dateColumn);
        m_table.setIsDateColumnVisible(false);
    } else {
        header->showSection(dateColumn);
        // Just after the time column.
        const int from = header->visualIndex(dateColumn);
        const int time = header->visualIndex(VLTaskTable::columnOf(Field::Time));
        // Taking a section out moves the ones behind it one place left. With the date at 0 and the
        // time at 2, the time slides to 1 and the date belongs at 2, the time's old place; with
        // the date at 4 and the time at 1, it belongs at 2, which is time + 1.
        header->moveSection(from, from < time ? time : time + 1);
        m_table.setIsDateColumnVisible(true);
    }
    fitToWidth();
    updateColumnMenu();
    m_table.viewport()->update();
}

void VLTaskColumns::toggleNoteColumn()
{
    QHeaderView* header = m_table.horizontalHeader();
    const int noteColumn = VLTaskTable::columnOf(Field::Note);
    if (m_table.isNoteColumnVisible()) {
        header->hideSection(noteColumn);
        m_table.setIsNoteColumnVisible(false);
    } else {
        header->showSection(noteColumn);
        // Just before the description column.
        const int from = header->visualIndex(noteColumn);
        const int description = header->visualIndex(VLTaskTable::columnOf(Field::Description));
        // The same shift for a place in front: with the note at 0 and the description at 3, the
        // target is 2 and the description stays at 3. With the note at 4 and the description at 2,
        // the note takes 2 and pushes the description to 3.
        header->moveSection(from, from < description ? description - 1 : description);
        m_table.setIsNoteColumnVisible(true);
    }
    fitToWidth();
    updateColumnMenu();
    m_table.viewport()->update();
}
