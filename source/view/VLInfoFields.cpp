#include "VLInfoFields.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace VLInfoFields {
// A field the user is typing in keeps what they typed; the model's value shows once the edit has ended.
void showText(QLineEdit* field, const QString& text)
{
    if (field->hasFocus() && field->isModified()) {
        return;
    }
    if (field->text() != text) {
        field->setText(text);
        field->setCursorPosition(0);
    }
    field->setModified(false);
}

void showText(QPlainTextEdit* field, const QString& text)
{
    if (field->hasFocus() && field->document()->isModified()) {
        return;
    }
    if (field->toPlainText() != text) {
        field->setPlainText(text);
    }
    field->document()->setModified(false);
}

// The stored instant moved to another day, keeping its local time of day.
QDateTime withLocalDate(const QDateTime& stored, QDate day)
{
    const QTime time = stored.isValid() ? stored.toLocalTime().time() : QTime(12, 0);
    return QDateTime(day, time, Qt::LocalTime).toUTC();
}

double roundedRate(double rate)
{
    return std::round(rate * 100.0) / 100.0;
}

QLineEdit* makeLineField(const QString& name)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    return field;
}

QPlainTextEdit* makeTextField(const QString& name)
{
    auto* field = new QPlainTextEdit;
    field->setObjectName(name);
    field->setTabChangesFocus(true);
    return field;
}
} // namespace VLInfoFields
