#include "VLTaskColumns.h"

#include "VLTaskTable.h"

#include <QHeaderView>
#include <QMenu>

namespace {
using Field = VLTaskTable::Field;
} // namespace

VLTaskColumns::VLTaskColumns(VLTaskTable& table)
    : m_table(table)
{}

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
        header->moveSection(from, from < time ? time : time + 1);
        m_table.setIsDateColumnVisible(true);
    }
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
        header->moveSection(from, from < description ? description - 1 : description);
        m_table.setIsNoteColumnVisible(true);
    }
    updateColumnMenu();
    m_table.viewport()->update();
}
