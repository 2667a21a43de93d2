/*
 * Keeps the address book's people and one prepared search text for each, and answers the view's
 * roles from them. `setPeople` fills both lists within one model reset, so a row number means the
 * same person in either; `data` relies on that.
 */
#include "VLPeopleListModel.h"

VLPeopleListModel::VLPeopleListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void VLPeopleListModel::setPeople(const QList<VLPerson>& people)
{
    // A new reading of the files: a different list altogether, so a reset is the honest signal.
    beginResetModel();
    m_people = people;
    m_search.clear();
    m_search.reserve(m_people.size());
    for (const VLPerson& person : std::as_const(m_people)) {
        QString text = person.firstName + QLatin1Char(' ') + person.lastName + QLatin1Char(' ') + person.organization;
        // Every address counts here, not just the primary one that `details` shows, so a search
        // can match a city the row does not display.
        for (const VLPostalAddress& address : person.addresses) {
            text += QLatin1Char(' ') + address.city;
        }
        m_search.append(text);
    }
    endResetModel();
}

QStringList VLPeopleListModel::details(const VLPerson& person)
{
    QStringList parts;
    if (!person.organization.isEmpty()) {
        parts.append(person.organization);
    }
    const int primary = person.primaryAddressIndex();
    // A negative index means there is no primary address, and the city is then left out.
    if (primary >= 0 && !person.addresses.at(primary).city.isEmpty()) {
        parts.append(person.addresses.at(primary).city);
    }
    return parts;
}

int VLPeopleListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_people.size());
}

QVariant VLPeopleListModel::data(const QModelIndex& index, int role) const
{
    // Also refuses rows out of range and indexes of another model, so the lookups by row below
    // stay within both lists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const VLPerson& person = m_people.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return person.displayName();
    case Qt::ToolTipRole: {
        const QStringList lines = details(person);
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(u'\n'));
    }
    case DetailRole:
        return details(person).join(QStringLiteral(", "));
    case Qt::AccessibleTextRole:
        return (QStringList{person.displayName()} + details(person)).join(QStringLiteral(", "));
    case SearchRole:
        return m_search.at(index.row());
    default:
        return QVariant();
    }
}
