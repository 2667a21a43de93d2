#pragma once

#include "VLPerson.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QSortFilterProxyModel;
class VLAddressBook;
class VLPeopleListModel;

// The people picker: the vCard files of the address book (with buttons to add and remove one), a search field,
// and the list of everyone in them. Adding a file asks for it with the open panel; a file that holds no cards is
// refused with an alert.
class VLPeoplePickerView : public QWidget
{
    Q_OBJECT

public:
    explicit VLPeoplePickerView(VLAddressBook* book, QWidget* parent = nullptr);

    // The selected people, in the order the list shows them.
    QList<VLPerson> selectedRecords() const;

    // Reads the files afresh and clears the search and the selection.
    void reload();

    void addFileAction();
    void removeFileAction();

    QLineEdit* searchField() const { return m_search; }
    QListView* peopleList() const { return m_list; }
    QListWidget* fileList() const { return m_files; }
    QLabel* statusLabel() const { return m_status; }
    QSortFilterProxyModel* filterModel() const { return m_filter; }

private:
    void peopleChanged();

    VLAddressBook* m_book;
    VLPeopleListModel* m_model;
    QSortFilterProxyModel* m_filter;
    QLineEdit* m_search;
    QListView* m_list;
    QListWidget* m_files;
    QPushButton* m_remove;
    QLabel* m_status;
};
