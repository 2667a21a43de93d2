#pragma once

#include <QObject>

class VLTask;
class VLJob;
class VLJobGroup;
class VLJobViewItem;

// Model objects travel in notifications as plain pointers; queued delivery is never used.
Q_DECLARE_OPAQUE_POINTER(VLTask*)
Q_DECLARE_METATYPE(VLTask*)
Q_DECLARE_OPAQUE_POINTER(VLJobViewItem*)
Q_DECLARE_METATYPE(VLJobViewItem*)

// The process-wide notification centre. Each notification is a signal named after it; posting is emitting, and
// delivery is synchronous: every observer has run before the posting call returns. Observers connect with a context
// object so that a destroyed observer is disconnected automatically.
//
// Besides the named notifications, model objects post property-change notices (`propertyChanged`) so that bound
// interface elements learn of every change made through a setter; the key is a string literal naming the property.
class VLNotificationCenter : public QObject
{
    Q_OBJECT

public:
    static VLNotificationCenter* defaultCenter();

Q_SIGNALS:
    // object: the task whose setter ran
    void VLTaskUpdatedNotification(VLTask* task);
    // object: the node whose display name was set
    void VLJobViewItemUpdatedNotification(VLJobViewItem* item);
    void VLToggleTimerNotification();
    void VLSaveJobDataNotification();
    void VLTableSortedNotification();
    // object: the list view concerned (job list or task table)
    void VLUpdateInspectorPanelNotification(QObject* list);
    void VLDateFormatChangedNotification();
    // object: the task whose time the stepper changed
    void VLTaskTimeChangedByStepper(VLTask* task);
    // Posted by every setter of a task and of a node just before it changes the value, so that whoever keeps the
    // history of edits can note what is about to be replaced. VLTaskUpdatedNotification and
    // VLJobViewItemUpdatedNotification or `propertyChanged` follow once the value is stored.
    void VLTaskWillChangeNotification(VLTask* task);
    void VLJobViewItemWillChangeNotification(VLJobViewItem* item);

    // A property of a model object changed through its setter. `object` is the VLJobViewItem, VLJob or VLJobGroup;
    // `key` is a string literal such as "invoiceDate" (compare with qstrcmp).
    void propertyChanged(void* object, const char* key);

private:
    using QObject::QObject;
};
