#pragma once

#include <QVariantMap>

// Whoever posts desktop notifications tells the notifier which kinds it posts by its registration record: the key
// "AllNotifications" lists every kind, "DefaultNotifications" the kinds shown unless the user turned them off.
class VLNotificationDelegate
{
public:
    virtual ~VLNotificationDelegate() = default;
    virtual QVariantMap registrationDictionary() const = 0;
};
