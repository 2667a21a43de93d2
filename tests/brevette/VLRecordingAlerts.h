#pragma once

#include "VLCountdownAlerts.h"
#include "VLNotificationDelegate.h"

#include <QString>
#include <QStringList>

// Records what the countdown does to reach the user, in order, instead of doing it.
class VLRecordingAlerts : public VLCountdownAlerts
{
public:
    struct Notification
    {
        QString title;
        QString description;
        QString name;
        bool registered = false; // the kind was listed in the delegate's record when posted
    };

    void beep() override { events << QStringLiteral("beep"); }
    void requestAttention(QWidget* window) override
    {
        events << QStringLiteral("attention");
        attentionWindow = window;
    }
    void setNotificationDelegate(VLNotificationDelegate* newDelegate) override { delegate = newDelegate; }
    void postNotification(const QString& title, const QString& description, const QString& name) override
    {
        events << QStringLiteral("notification");
        const bool registered =
            delegate &&
            delegate->registrationDictionary().value(QStringLiteral("AllNotifications")).toStringList().contains(name);
        notifications.append({title, description, name, registered});
    }

    QStringList events;
    QList<Notification> notifications;
    QWidget* attentionWindow = nullptr;
    VLNotificationDelegate* delegate = nullptr;
};
