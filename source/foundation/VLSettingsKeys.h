#pragma once

#include <QString>

// Every setting the application reads, by name, in one place. Settings are read through the shared defaults
// controller with "values." in front of the key (`VLSettingsKeys::path`), at every use, so a change in the
// preferences shows at the next read. Types: see resources/InitialValues, which gives each its default.
namespace VLSettingsKeys {
inline const QString dateFormat = QStringLiteral("dateFormat");                     // int, index into the date formats
inline const QString hourlyRate = QStringLiteral("hourlyRate");                     // double, a new job's rate
inline const QString invoiceAddress = QStringLiteral("invoiceAddress");             // string, the sender
inline const QString currencyCode = QStringLiteral("currencyCode");                 // string
inline const QString roundReportTimes = QStringLiteral("roundReportTimes");         // bool
inline const QString roundAmount = QStringLiteral("roundAmount");                   // int, minutes
inline const QString reportsShowSeconds = QStringLiteral("reportsShowSeconds");     // bool
inline const QString reportsShowDate = QStringLiteral("reportsShowDate");           // bool
inline const QString reportsShowNote = QStringLiteral("reportsShowNote");           // bool
inline const QString includeCVCHeaders = QStringLiteral("includeCVCHeaders");       // bool
inline const QString taskDeleteCheck = QStringLiteral("taskDeleteCheck");           // bool
inline const QString maxIdleTime = QStringLiteral("maxIdleTime");                   // int, minutes; 0 turns it off
inline const QString showBadge = QStringLiteral("showBadge");                       // bool
inline const QString showTimeStamp = QStringLiteral("showTimeStamp");               // bool
inline const QString updateCheckInterval = QStringLiteral("VLUpdateCheckInterval"); // int, seconds
inline const QString jobRow = QStringLiteral("jobRow");                             // int, the stored job list row
// string lists: the vCard files the people picker reads
inline const QString addressBookFiles = QStringLiteral("addressBookFiles");
// strings, ICU patterns of money text; filled from the locale at the first start (VLCurrencyFormats)
inline const QString positiveCurrencyFormat = QStringLiteral("NSPositiveCurrencyFormatString");
inline const QString negativeCurrencyFormat = QStringLiteral("NSNegativeCurrencyFormatString");

// The preferences window's last page (int) and its toolbar's state (bytes), under the window's save name.
inline QString prefsPanelRecentPage(const QString& saveName)
{
    return saveName + QStringLiteral(".prefspanel.recentpage");
}
inline QString prefsPanelToolbar(const QString& saveName)
{
    return saveName + QStringLiteral(".prefspanel.toolbar");
}

// "values.KEY", the key path the shared defaults controller answers.
inline QString path(const QString& key)
{
    return QStringLiteral("values.") + key;
}
} // namespace VLSettingsKeys
