/*
 * Connects the address book to a searchable list of its people. The data runs from the book into
 * `m_model`, through the sorting and filtering `m_filter`, to `m_list`, so a row of the list is a
 * row of the filter and must be mapped back before it can name a person. The book's change signal
 * drives `peopleChanged`, which refills the people, the files and the status text; adding or
 * removing a file only changes the book and leaves the refresh to that signal.
 */
#include "VLPeoplePickerView.h"

#include "VLAddressBook.h"
#include "VLAlert.h"
#include "VLPanels.h"
#include "VLPeopleListModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A person's row: the name as the style draws an item, and beside it, in the placeholder colour, the organisation
// and city that tell two people of the same name apart (cut with an ellipsis where the row ends).
class PersonDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The space between name and detail in pixels; `paint` and `sizeHint` share it so that the
    // room asked for matches the drawing.
    static constexpr int kGap = 12;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class goes first: it draws the row's background and the name, and the detail is
        // then laid over the free part of the row.
        QStyledItemDelegate::paint(painter, option, index);
        const QString detail = index.data(VLPeopleListModel::DetailRole).toString();
        if (detail.isEmpty()) {
            return;
        }
        QStyleOptionViewItem item(option);
        // Fills in the row's text and font, which the measuring below needs; the passed option
        // does not carry the text yet.
        initStyleOption(&item, index);
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
        // Starts after the name, which the style insets by the same margin. In a text area 300
        // wide at x 0, with a margin of 3 and a name of 80, the detail starts at 3 + 80 + 12 = 95
        // and has 300 - 95 - 3 = 202 to fill.
        const QRect room = text.adjusted(margin + item.fontMetrics.horizontalAdvance(item.text) + kGap, 0, -margin, 0);
        // A name that fills the row leaves no room; the detail is then still in the tool tip.
        if (room.width() <= 0) {
            return;
        }
        const bool selected = item.state & QStyle::State_Selected;
        // The view draws its other rows with the same painter, so the font and pen are put back
        // afterwards.
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                          item.fontMetrics.elidedText(detail, Qt::ElideRight, room.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString detail = index.data(VLPeopleListModel::DetailRole).toString();
        if (!detail.isEmpty()) {
            // Asks for the whole detail; `paint` shortens it only where the row turns out
            // narrower.
            size.rwidth() += kGap + option.fontMetrics.horizontalAdvance(detail);
        }
        return size;
    }
};
} // namespace

VLPeoplePickerView::VLPeoplePickerView(VLAddressBook* book, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_model(new VLPeopleListModel(this))
    , m_filter(new QSortFilterProxyModel(this))
    , m_search(new QLineEdit(this))
    , m_list(new QListView(this))
    , m_files(new QListWidget(this))
    , m_remove(new QPushButton(tr("Remove"), this))
    , m_status(new QLabel(this))
{
    m_filter->setSourceModel(m_model);
    m_filter->setFilterRole(VLPeopleListModel::SearchRole);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_filter->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_filter->setSortLocaleAware(true);
    // One call is enough: the filter model sorts by the display role, the name, and by default
    // keeps that order when the people change.
    m_filter->sort(0);

    m_search->setPlaceholderText(tr("Search"));
    m_search->setAccessibleName(tr("Search"));
    m_search->setClearButtonEnabled(true);
    // The typed text is matched literally, so a full stop or bracket has no special meaning.
    connect(m_search, &QLineEdit::textChanged, m_filter, &QSortFilterProxyModel::setFilterFixedString);

    m_list->setModel(m_filter);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view takes one row's size hint for all rows, which keeps long lists quick; people with
    // longer details depend on the ellipsis.
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new PersonDelegate(m_list));
    m_list->setAccessibleName(tr("People"));

    m_files->setMaximumHeight(72);
    m_files->setToolTip(tr("The vCard files the list shows"));
    m_files->setAccessibleName(tr("vCard Files"));
    auto* add = new QPushButton(tr("Add vCard File\u2026"), this);
    add->setObjectName(QStringLiteral("addVCardFile"));
    m_remove->setObjectName(QStringLiteral("removeVCardFile"));
    connect(add, &QPushButton::clicked, this, &VLPeoplePickerView::addFileAction);
    connect(m_remove, &QPushButton::clicked, this, &VLPeoplePickerView::removeFileAction);
    // The row is -1 when no file is current, and there is nothing to remove then.
    connect(m_files, &QListWidget::currentRowChanged, this, [this](int row) { m_remove->setEnabled(row >= 0); });
    m_remove->setEnabled(false);

    m_status->setWordWrap(true);
    m_status->setForegroundRole(QPalette::PlaceholderText);

    auto* fileButtons = new QVBoxLayout;
    fileButtons->addWidget(add);
    fileButtons->addWidget(m_remove);
    fileButtons->addStretch();
    auto* filesRow = new QHBoxLayout;
    filesRow->addWidget(m_files, 1);
    filesRow->addLayout(fileButtons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(filesRow);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);

    connect(m_book, &VLAddressBook::peopleChanged, this, &VLPeoplePickerView::peopleChanged);
    // Shows what the book holds already, without waiting for its first signal. It comes last
    // because it uses the widgets and models set up above.
    peopleChanged();
}

void VLPeoplePickerView::reload()
{
    // Cleared before the book is read, so that a refresh picks its current row from everyone and
    // not from the old matches.
    m_search->clear();
    m_book->reload();
    m_list->clearSelection();
}

void VLPeoplePickerView::peopleChanged()
{
    m_model->setPeople(m_book->people());
    m_files->clear();
    for (const QString& path : m_book->files()) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), m_files);
        item->setToolTip(path);
        // The row shows only the file name, which files in different folders may share; the full
        // path kept here is what identifies the file on removal.
        item->setData(Qt::UserRole, path);
    }
    QStringList status = m_book->problems();
    if (m_book->files().isEmpty()) {
        status.append(tr("Add a vCard file exported from your address book to choose a client from it."));
    }
    m_status->setText(status.join(u'\n'));
    m_status->setVisible(!status.isEmpty());
    // Resetting the model loses the current row. The first one becomes current so that the
    // keyboard has a starting point, but as that also selects it, the selection is cleared again:
    // nobody is chosen until the user does it. With a search that matches nobody the index is
    // invalid and no row becomes current.
    if (m_model->rowCount() > 0 && !m_list->currentIndex().isValid()) {
        m_list->setCurrentIndex(m_filter->index(0, 0));
        m_list->clearSelection();
    }
}

QList<VLPerson> VLPeoplePickerView::selectedRecords() const
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // The selection model gives no promise of list order, so the rows are sorted while they are
    // still rows of the filter; once mapped to the source they would follow the order of the
    // files' reading instead.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<VLPerson> people;
    for (const QModelIndex& row : std::as_const(rows)) {
        people.append(m_model->person(m_filter->mapToSource(row).row()));
    }
    return people;
}

void VLPeoplePickerView::addFileAction()
{
    const QString path =
        VLPanels::openFile(tr("Add a vCard File"), {tr("vCard files (*.vcf *.vcard)"), tr("All files (*)")}, window());
    // Cancelling the panel gives an empty path and changes nothing.
    if (path.isEmpty()) {
        return;
    }
    const VLAddressBook::AddOutcome outcome = m_book->addFile(path);
    if (!outcome.added) {
        VLAlert::run({VLAlert::Style::Warning, tr("No People Were Added"), outcome.message, {tr("OK")}});
    }
}

void VLPeoplePickerView::removeFileAction()
{
    const QListWidgetItem* item = m_files->currentItem();
    if (item) {
        // The path is copied out before the call. A refresh set off by the removal clears the file
        // list and deletes `item`, so it must not be used after this.
        m_book->removeFile(item->data(Qt::UserRole).toString());
    }
}
