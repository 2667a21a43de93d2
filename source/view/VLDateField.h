#pragma once

#include <QDateEdit>
#include <QDateTime>

// A date field of the inspector that can also show that there is no date: an absent date reads empty, as it does in
// the task table, and its calendar opens on the current month. Its minimum date stands for "no date", so a date the
// user picks is never taken for one.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
