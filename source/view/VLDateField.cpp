/*
 * Lets a date edit show either a day or a blank, using the minimum date as the blank value. The
 * display format comes from the user's setting, is translated from percent codes to Qt's pattern,
 * and is read again on each change notification. Mouse and key presses attach an event filter to
 * the popup calendar before the base class handles them, so that the filter already sees the
 * calendar's first Show.
 */
#include "VLDateField.h"

#include "VLClock.h"
#include "VLDateFormatTable.h"
#include "VLNotificationCenter.h"
#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

#include <QCalendarWidget>
#include <QEvent>

VLDateField::VLDateField(const QString& objectName, QWidget* parent)
    : QDateEdit(parent)
{
    setObjectName(objectName);
    setCalendarPopup(true);
    setKeyboardTracking(false); // a date half typed is not a date to store
    // The minimum shows the special text instead of itself. An empty text is no special text to a spin box; a space
    // is, and reads as nothing.
    setSpecialValueText(QStringLiteral(" "));
    dateFormatWasUpdated();
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLDateFormatChangedNotification, this,
            &VLDateField::dateFormatWasUpdated);
}

QString VLDateField::displayFormatForCalendarFormat(const QString& calendarFormat)
{
    QString out;
    QString literal;
    // Plain text is gathered into one run before it is quoted. Quoting letter by letter would turn
    // "ab" into 'a''b', where Qt reads the doubled quote as a quote sign. For example, "%d de %B"
    // becomes dd' de 'MMMM.
    const auto flushLiteral = [&] {
        if (literal.isEmpty()) {
            return;
        }
        // Letters would be taken for fields; quoted, the text stands as it is (a quote doubled inside).
        bool hasLetter = false;
        for (const QChar c : std::as_const(literal)) {
            hasLetter = hasLetter || c.isLetter() || c == u'\'';
        }
        if (hasLetter) {
            out += u'\'' + QString(literal).replace(u'\'', QStringLiteral("''")) + u'\'';
        } else {
            out += literal;
        }
        literal.clear();
    };
    for (qsizetype i = 0; i < calendarFormat.size(); ++i) {
        const QChar c = calendarFormat.at(i);
        // A percent sign at the very end has no code after it and is kept as text.
        if (c != u'%' || i + 1 == calendarFormat.size()) {
            literal += c;
            continue;
        }
        // Advancing here consumes the code, so the second sign of "%%" does not start another
        // field.
        const QChar code = calendarFormat.at(++i);
        const char16_t* field = nullptr;
        switch (code.unicode()) {
        case u'm':
            field = u"MM";
            break;
        case u'd':
            field = u"dd";
            break;
        case u'e':
            field = u"d";
            break;
        case u'y':
            field = u"yy";
            break;
        case u'Y':
            field = u"yyyy";
            break;
        case u'b':
            field = u"MMM";
            break;
        case u'B':
            field = u"MMMM";
            break;
        case u'%':
            literal += u'%';
            continue;
        default:
            // Written as it stands, as the date formatter does.
            literal += u'%';
            literal += code;
            continue;
        }
        flushLiteral();
        out += QString::fromUtf16(field);
    }
    flushLiteral();
    return out;
}

void VLDateField::dateFormatWasUpdated()
{
    const int index = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
        VLSettingsKeys::path(VLSettingsKeys::dateFormat)));
    setDisplayFormat(displayFormatForCalendarFormat(VLDateFormatTable::formatString(index)));
}

void VLDateField::showDate(const QDateTime& date)
{
    // Changing the date now would overwrite what the user is typing.
    if (hasFocus()) {
        return;
    }
    setDate(date.isValid() ? date.toLocalTime().date() : minimumDate());
}

void VLDateField::watchCalendar()
{
    // calendarWidget() creates the calendar on its first call, so this runs on first input only,
    // and the flag keeps the filter from being installed again.
    if (!m_watchesCalendar) {
        m_watchesCalendar = true;
        calendarWidget()->installEventFilter(this);
    }
}

void VLDateField::mousePressEvent(QMouseEvent* event)
{
    watchCalendar();
    QDateEdit::mousePressEvent(event);
}

void VLDateField::keyPressEvent(QKeyEvent* event)
{
    watchCalendar();
    QDateEdit::keyPressEvent(event);
}

bool VLDateField::eventFilter(QObject* watched, QEvent* event)
{
    // The flag is tested first because calendarWidget() would otherwise create the calendar here.
    // With no date set, the popup would open on the month of the minimum date; setCurrentPage
    // turns the page without selecting a day, so the field stays blank.
    if (m_watchesCalendar && watched == calendarWidget() && event->type() == QEvent::Show && isNoDate(date())) {
        const QDate today = VLClock::now().toLocalTime().date();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}
