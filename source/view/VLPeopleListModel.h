#pragma once

#include "VLPerson.h"

#include <QAbstractListModel>
#include <QList>

// The people of the address book as a list: the display role is the name, the tool tip the organisation and city,
// and `SearchRole` the text the picker's search field matches (name, organisation, cities).
class VLPeopleListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        SearchRole = Qt::UserRole + 1
    };

    explicit VLPeopleListModel(QObject* parent = nullptr);

    void setPeople(const QList<VLPerson>& people);
    const VLPerson& person(int row) const { return m_people.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<VLPerson> m_people;
    QStringList m_search;
};
