#pragma once

#include <QDateTime>
#include <QString>

class QLineEdit;
class QPlainTextEdit;

// How the inspector's fields are made and how they show the model: a field the user is typing in keeps what they
// typed, and the model's value shows once the edit has ended; a picked day keeps the stored local time of day; a rate
// shows to the cent.
namespace VLInfoFields {
QLineEdit* makeLineField(const QString& name);
// Tab moves the focus on instead of typing a tab.
QPlainTextEdit* makeTextField(const QString& name);
void showText(QLineEdit* field, const QString& text);
void showText(QPlainTextEdit* field, const QString& text);
// The stored instant moved to `day`, keeping its local time of day (noon for none), in UTC.
QDateTime withLocalDate(const QDateTime& stored, QDate day);
double roundedRate(double rate);
} // namespace VLInfoFields
