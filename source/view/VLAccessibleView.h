#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// What a view that draws its content itself tells a screen reader: its role and the texts it shows (name,
// description, value), asked afresh at every question so that they never go stale. A view derives from this beside
// QWidget and calls `installFactory` when it is made; Qt's accessibility then builds, for it, an interface that
// answers from these two functions (anything they leave null falls back to the widget's own accessible texts).
class VLAccessibleView
{
public:
    virtual ~VLAccessibleView() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    // A null string: the widget's own text of that kind (its accessibleName, accessibleDescription…).
    virtual QString accessibleText(QAccessible::Text kind) const = 0;

    // Installs the factory once per process; safe to call from every constructor.
    static void installFactory();
    // Tells assistive technology that the view's name changed (for the view that has the focus, it is read out).
    static void notifyNameChanged(QWidget* view);
};
