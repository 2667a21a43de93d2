#pragma once

#include <QDateEdit>
#include <QDateTime>

// A date field of the inspector that can also show that there is no date: an absent date reads empty, as it does in
// the task table, and its calendar opens on the current month. Its minimum date stands for "no date", so a date the
// user picks is never taken for one.
//
// It writes dates in the user's date format (the setting "dateFormat"), as the task table does, and follows a change
// of that setting at once.
class VLDateField : public QDateEdit
{
    Q_OBJECT

public:
    explicit VLDateField(const QString& objectName, QWidget* parent = nullptr);

    // Shows the stored instant's local day, or nothing for an invalid one; a field being edited keeps what the user
    // has there.
    void showDate(const QDateTime& date);
    // Whether `day` (as `dateChanged` gives it) is the field showing no date.
    bool isNoDate(QDate day) const { return day == minimumDate(); }

    // A calendar format of the date-format table ("%m/%d/%y", "%B %e, %Y") as a Qt display format ("MM/dd/yy",
    // "MMMM d, yyyy"), text between the fields quoted.
    static QString displayFormatForCalendarFormat(const QString& calendarFormat);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dateFormatWasUpdated();
    // The calendar is made when it first opens, by a click or a key: making it with the field would load the style's
    // icons and the image plugins for every date field of a window that may never open one.
    void watchCalendar();

    bool m_watchesCalendar = false;
};
