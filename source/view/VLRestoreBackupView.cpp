/*
 * Builds the backup list, the read-only text area under it and the two buttons, and turns backup
 * records and differences into translated, locale-formatted text. Selection changes and button
 * clicks only go out as signals. Nothing here fills the text area when the selection changes: the
 * receiver asks selectedRow and answers with showDifference or showMessage, each of which replaces
 * the whole text. The restore button starts disabled, and its enabling is left to the receiver
 * too, through restoreButton. The static text functions keep no state and can be used without a
 * view.
 */
#include "VLRestoreBackupView.h"

#include "KRUtility.h"
#include "VLJobTreeDifference.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The values are used directly as tree column indexes, so their order has to match the header
// labels set in the constructor. ColumnCount stays last, as it is the number of columns.
enum Column
{
    DateColumn,
    SizeColumn,
    JobsColumn,
    TotalColumn,
    ColumnCount
};

// Every line ends in a newline, the last one too. In differenceText the newline in front of the
// next heading therefore leaves a blank line between two blocks. An empty list gives an empty
// text.
QString indented(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += QStringLiteral("    ") + line + QLatin1Char('\n');
    }
    return text;
}
} // namespace

VLRestoreBackupView::VLRestoreBackupView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_intro = new QLabel(tr("Tarnwick keeps a copy of your job data from each day it changed, for the last 14 such "
                            "days, 8 weeks and 12 months. Choose one to see how it differs from your job data now."),
                         this);
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("BackupList"));
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({tr("Date"), tr("Size"), tr("Jobs"), tr("Total Time")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    // A tree's last section stretches by default; with that left on, the total time would compete
    // with the date column for the spare width.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(DateColumn, QHeaderView::Stretch);
    // This aligns the header cells only. The cells of the rows have their own alignment, which
    // setBackups sets for the same three columns.
    for (const int column : {SizeColumn, JobsColumn, TotalColumn}) {
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        m_list->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    layout->addWidget(m_list, 1);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &VLRestoreBackupView::selectionChanged);

    m_differenceTitle = new QLabel(tr("Difference from now"), this);
    QFont bold = m_differenceTitle->font();
    bold.setBold(true);
    m_differenceTitle->setFont(bold);
    layout->addWidget(m_differenceTitle);
    m_difference = new QPlainTextEdit(this);
    m_difference->setObjectName(QStringLiteral("BackupDifference"));
    m_difference->setReadOnly(true);
    m_difference->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_difference, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(QDialogButtonBox::Close);
    m_restore = buttons->addButton(tr("Restore..."), QDialogButtonBox::AcceptRole);
    // Nothing is selected in a new view, so there is nothing to restore yet.
    m_restore->setEnabled(false);
    layout->addWidget(buttons);
    connect(m_restore, &QPushButton::clicked, this, &VLRestoreBackupView::restoreRequested);
    connect(m_close, &QPushButton::clicked, this, &VLRestoreBackupView::closeRequested);
}

// Row n stands for backups[n]: the items go in in list order and the tree does not sort them. A
// caller can therefore use selectedRow as an index into the list it passed, as long as it keeps
// that list unchanged.
void VLRestoreBackupView::setBackups(const QList<VLJobDataBackups::Backup>& backups, const QDate& today)
{
    m_list->clear();
    const QLocale locale;
    QList<QTreeWidgetItem*> items;
    for (const VLJobDataBackups::Backup& backup : backups) {
        // The item is made without a parent; addTopLevelItems below hands all of them to the tree
        // in one go, and the tree deletes them on the next clear.
        auto* item = new QTreeWidgetItem;
        item->setText(DateColumn, dateText(backup.date, today));
        item->setText(SizeColumn, locale.formattedDataSize(backup.size));
        if (backup.readable) {
            item->setText(JobsColumn, QString::number(backup.jobCount));
            item->setText(TotalColumn, totalTimeText(backup.totalTime));
        } else {
            item->setText(JobsColumn, tr("Unreadable"));
            item->setText(TotalColumn, QStringLiteral("–"));
            // Colour and tool tip belong to a single cell, so both are set for each column;
            // otherwise only part of the row would look disabled and explain itself. The size is
            // still shown, since it does not depend on reading the content.
            for (int column = 0; column < ColumnCount; ++column) {
                item->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
                item->setToolTip(column, tr("This backup does not read: %1").arg(backup.error));
            }
        }
        for (const int column : {SizeColumn, JobsColumn, TotalColumn}) {
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    m_list->clearSelection();
    // The current item is separate from the selection. Without this a row could stay current, and
    // the keyboard would go on from it although nothing is selected.
    m_list->setCurrentItem(nullptr);
}

int VLRestoreBackupView::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void VLRestoreBackupView::selectRow(int row)
{
    // An index out of range, -1 included, finds no item and so clears the selection;
    // selectRow(selectedRow()) thus holds for no selection too. In single selection mode making an
    // item current also selects it.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        m_list->setCurrentItem(item);
    } else {
        m_list->clearSelection();
    }
}

void VLRestoreBackupView::showDifference(const VLJobTreeDifference& difference)
{
    m_difference->setPlainText(differenceText(difference));
}

void VLRestoreBackupView::showMessage(const QString& text)
{
    m_difference->setPlainText(text);
}

QString VLRestoreBackupView::dateText(const QDateTime& date, const QDate& today)
{
    const QLocale locale;
    const QString time = locale.toString(date.time(), QLocale::ShortFormat);
    // Calendar days are compared, not hours passed: a backup from 23:50 is already "Yesterday" at
    // 00:10.
    if (today.isValid() && date.date() == today) {
        return tr("Today, %1").arg(time);
    }
    if (today.isValid() && date.date() == today.addDays(-1)) {
        return tr("Yesterday, %1").arg(time);
    }
    return tr("%1, %2").arg(locale.toString(date.date(), QLocale::LongFormat), time);
}

QString VLRestoreBackupView::jobCountText(int count)
{
    return count == 1 ? tr("1 job") : tr("%1 jobs").arg(count);
}

// The list and the difference text both format their times here, so the same total reads the same
// in both places.
QString VLRestoreBackupView::totalTimeText(double seconds)
{
    return KRUtility::fullTimeFromSeconds(KRUtility::wholeSeconds(seconds), true);
}

// The first sentence gives all three counts, zeros included, while a block follows only for a list
// that has entries. One job added, none removed and two changed give "1 job added, 0 removed and 2
// changed", then the "Added" and "Changed" blocks.
QString VLRestoreBackupView::differenceText(const VLJobTreeDifference& difference)
{
    if (difference.isEmpty()) {
        return tr("No job differs: this backup holds what your job data holds now.");
    }
    QString text = tr("Since this backup, %1 added, %2 removed and %3 changed.\n")
                       .arg(jobCountText(int(difference.added.size())), QString::number(difference.removed.size()),
                            QString::number(difference.changed.size()));
    if (!difference.added.isEmpty()) {
        text += QLatin1Char('\n') + tr("Added since (restoring removes them):") + QLatin1Char('\n') +
                indented(difference.added);
    }
    if (!difference.removed.isEmpty()) {
        text += QLatin1Char('\n') + tr("Removed since (restoring brings them back):") + QLatin1Char('\n') +
                indented(difference.removed);
    }
    if (!difference.changed.isEmpty()) {
        QStringList lines;
        for (const VLJobTreeDifference::Change& change : difference.changed) {
            // All five values go into one arg call, which replaces the markers in a single pass.
            // With chained calls a path that itself contains "%2" would have that part replaced by
            // the next value.
            lines.append(tr("%1: %2 in %3 then, %4 in %5 now")
                             .arg(change.path, totalTimeText(change.timeBefore),
                                  change.tasksBefore == 1 ? tr("1 task") : tr("%1 tasks").arg(change.tasksBefore),
                                  totalTimeText(change.timeAfter),
                                  change.tasksAfter == 1 ? tr("1 task") : tr("%1 tasks").arg(change.tasksAfter)));
        }
        text += QLatin1Char('\n') + tr("Changed since:") + QLatin1Char('\n') + indented(lines);
    }
    return text;
}
