/*
 * Builds and shows the context menu of the task rows. The menu is made on first request and kept,
 * so each showing first refreshes which task actions are enabled, from the controller's selection
 * and the visible columns. A triggered task action goes back to the table or its controller, which
 * does the work. Actions are found again by object name, so the names given at creation and those
 * used to validate must match.
 */
#include "VLTaskTableMenu.h"

#include "VLTaskTable.h"
#include "VLTaskTableModel.h"

#include <QHeaderView>
#include <QMenu>

namespace {
using Field = VLTaskTable::Field;
} // namespace

VLTaskTableMenu::VLTaskTableMenu(VLTaskTable& table)
    : m_table(table)
{}

QMenu* VLTaskTableMenu::menu() const
{
    if (m_menu) {
        return m_menu;
    }
    VLTaskTable* table = &m_table;
    m_menu = new QMenu(table);
    m_menu->setObjectName(QStringLiteral("taskMenu"));
    // The table is the connection's context object, so its destruction also drops the slot.
    const auto add = [this](const QString& name, const QString& title, auto slot) {
        QAction* action = m_menu->addAction(title);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, &m_table, slot);
        return action;
    };
    // The controller is fetched when the action fires, not captured, so the kept menu follows a
    // later setArrayController().
    add(QStringLiteral("newTask"), tr("New Task"), [table] {
        if (VLTaskTableModel* model = table->arrayController(); model && model->canAdd()) {
            model->add();
        }
    });
    add(QStringLiteral("deleteTask"), tr("Delete Task"), [table] {
        if (VLTaskTableModel* model = table->arrayController(); model && model->selectionIndex() >= 0) {
            model->remove();
        }
    });
    m_menu->addSeparator();
    add(QStringLiteral("editTime"), tr("Edit Time"), [table] { table->editSelectedField(Field::Time); });
    add(QStringLiteral("editDate"), tr("Edit Date"), [table] { table->editSelectedField(Field::Date); });
    add(QStringLiteral("editNote"), tr("Edit Note"), [table] { table->editSelectedField(Field::Note); });
    QAction* description = add(QStringLiteral("editDescription"), tr("Edit Description"),
                               [table] { table->editSelectedField(Field::Description); });
    // Shown for the user to learn; the table itself takes F2.
    description->setShortcut(QKeySequence(Qt::Key_F2));
    // Ties the key to the menu itself, so it does not compete with keyDown().
    description->setShortcutContext(Qt::WidgetShortcut);
    m_menu->addSeparator();
    // This is the very menu columnMenu() returns, and addMenu() takes no ownership of it.
    m_menu->addMenu(table->columnMenu());
    return m_menu;
}

QAction* VLTaskTableMenu::action(const QString& name) const
{
    // Going through menu() builds the actions if needed; an unknown name gives null.
    return menu()->findChild<QAction*>(name);
}

void VLTaskTableMenu::validate() const
{
    const VLTaskTableModel* model = m_table.arrayController();
    const bool selected = model && model->selectionIndex() >= 0;
    // Adding needs no selection, so it can work on an empty table.
    action(QStringLiteral("newTask"))->setEnabled(model && model->canAdd());
    action(QStringLiteral("deleteTask"))->setEnabled(selected);
    action(QStringLiteral("editTime"))->setEnabled(selected);
    // The pop-ups hang under their cells: without the column there is nowhere to open them.
    action(QStringLiteral("editDate"))->setEnabled(selected && m_table.isDateColumnVisible());
    action(QStringLiteral("editNote"))->setEnabled(selected && m_table.isNoteColumnVisible());
    action(QStringLiteral("editDescription"))->setEnabled(selected);
}

QPoint VLTaskTableMenu::keyboardPosition() const
{
    const VLTaskTableModel* model = m_table.arrayController();
    const int row = model ? model->selectionIndex() : -1;
    QWidget* viewport = m_table.viewport();
    // Only the row's top edge counts: in a viewport 220 high, tops from 0 to 219 pass, while a row
    // starting at -5 falls back to the corner.
    if (row < 0 || m_table.rowViewportPosition(row) < 0 || m_table.rowViewportPosition(row) >= viewport->height()) {
        return viewport->mapToGlobal(QPoint(0, 0));
    }
    // The current cell when the table has one on that row, else the description the row is known by.
    const QModelIndex current = m_table.currentIndex();
    int column = current.isValid() && current.row() == row && !m_table.isColumnHidden(current.column())
                     ? current.column()
                     : VLTaskTable::columnOf(Field::Description);
    const QRect cell(m_table.columnViewportPosition(column), m_table.rowViewportPosition(row),
                     m_table.columnWidth(column), m_table.rowHeight(row));
    // QRect::bottom() is the last row inside: a cell at 44, 22 high, ends at 65, so the menu opens
    // at 66.
    return viewport->mapToGlobal(QPoint(cell.left() + 4, cell.bottom() + 1));
}

void VLTaskTableMenu::popUp(const QPoint& globalPosition)
{
    QMenu* shown = menu();
    validate();
    // popup() returns at once, so the menu must outlive this call.
    shown->popup(globalPosition);
}
