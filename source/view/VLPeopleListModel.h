#pragma once

#include "VLPerson.h"

#include <QAbstractListModel>
#include <QList>

// The people of the address book as a list: the display role is the name; `DetailRole` the organisation and the
// city of the primary address ("Acme Corp, Springfield"), which the picker shows beside the name so that two people
// of the same name can be told apart; the accessible text both ("John Doe, Acme Corp, Springfield"); the tool tip the
// organisation and city on lines of their own; and `SearchRole` the text the picker's search field matches (name,
// organisation, cities).
class VLPeopleListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        SearchRole = Qt::UserRole + 1,
        DetailRole
    };

    explicit VLPeopleListModel(QObject* parent = nullptr);

    void setPeople(const QList<VLPerson>& people);
    const VLPerson& person(int row) const { return m_people.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // The organisation and the primary address's city, each left out when empty.
    static QStringList details(const VLPerson& person);

    QList<VLPerson> m_people;
    QStringList m_search;
};
