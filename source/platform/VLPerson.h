#pragma once

#include <QList>
#include <QString>

// One postal address of a person, as the address book gives it: the street (which may hold several lines), city,
// state, ZIP code and country, with the labels the card gave it.
struct VLPostalAddress
{
    QString street;
    QString city;
    QString state;
    QString zip;
    QString country;
    bool isWork = false;
    // 0 when the card did not mark it preferred; otherwise its preference, 1 being the most preferred.
    int preference = 0;
};

// One person of the address book. The first and last name are the card's given and family names; a card without
// them names the person by its formatted name, kept as the first name.
struct VLPerson
{
    QString firstName;
    QString lastName;
    QString organization;
    QList<VLPostalAddress> addresses;

    // The address a card marks preferred (the most preferred one, the first of equals), else its first address;
    // -1 when it has none.
    int primaryAddressIndex() const;
    // The line the people picker shows: the name, else the organisation.
    QString displayName() const;
};
