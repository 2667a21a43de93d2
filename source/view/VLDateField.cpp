#include "VLDateField.h"

#include "VLClock.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QLocale>

VLDateField::VLDateField(const QString& objectName, QWidget* parent)
    : QDateEdit(parent)
{
    setObjectName(objectName);
    setCalendarPopup(true);
    setKeyboardTracking(false); // a date half typed is not a date to store
    setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // The minimum shows the special text instead of itself. An empty text is no special text to a spin box; a space
    // is, and reads as nothing.
    setSpecialValueText(QStringLiteral(" "));
    calendarWidget()->installEventFilter(this);
}

void VLDateField::showDate(const QDateTime& date)
{
    if (hasFocus()) {
        return;
    }
    setDate(date.isValid() ? date.toLocalTime().date() : minimumDate());
}

bool VLDateField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == calendarWidget() && event->type() == QEvent::Show && isNoDate(date())) {
        const QDate today = VLClock::now().toLocalTime().date();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}
