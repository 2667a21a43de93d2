/*
 * Picks the address that stands for a person and builds a one-line name, each by falling back to
 * plainer data.
 */
#include "VLPerson.h"

#include <QCoreApplication>

int VLPerson::primaryAddressIndex() const
{
    int best = -1;
    for (int i = 0; i < addresses.size(); ++i) {
        const int preference = addresses.at(i).preference;
        // The strict less-than keeps the first of equals: preferences 0, 2, 1, 1 give index 2.
        if (preference > 0 && (best < 0 || preference < addresses.at(best).preference)) {
            best = i;
        }
    }
    if (best < 0 && !addresses.isEmpty()) {
        best = 0;
    }
    return best;
}

QString VLPerson::displayName() const
{
    if (!firstName.isEmpty() && !lastName.isEmpty()) {
        return firstName + QLatin1Char(' ') + lastName;
    }
    if (!firstName.isEmpty() || !lastName.isEmpty()) {
        return firstName + lastName;
    }
    if (!organization.isEmpty()) {
        return organization;
    }
    return QCoreApplication::translate("VLPerson", "No Name");
}
