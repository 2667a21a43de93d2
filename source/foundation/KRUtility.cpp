/*
 * Renders seconds as time codes, rounds times for reports, reads leading integers and finds the
 * data folder. The capped and uncapped codes share `clockCode`, and the short form is cut out of
 * the capped one. Conversions from floating point test for NaN and the range before they cast,
 * because casting a value that the integer type cannot hold is undefined in C++.
 */
#include "KRUtility.h"

#include "VLAlert.h"
#include "VLLog.h"
#include "VLPrivateFiles.h"
#include "VLUserDefaults.h"
#include "VellmarkFileManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {
// This is 99 * 3600 + 59 * 60 + 59, shown as 99:59:59: the last value whose hours fit in two
// digits.
constexpr quint32 kMaxCappedSeconds = 359999;

// Writes `value` with at least two digits, zero-filled.
void appendField(QString& out, quint32 value)
{
    if (value <= 9) {
        out += QLatin1Char('0');
    }
    out += QString::number(value);
}

QString clockCode(quint32 h, quint32 m, quint32 t, bool withSeconds)
{
    QString out;
    out.reserve(9);
    appendField(out, h);
    out += QLatin1Char(':');
    appendField(out, m);
    if (withSeconds) {
        out += QLatin1Char(':');
        appendField(out, t);
    }
    return out;
}
} // namespace

QString KRUtility::timeFromSeconds(quint32 s)
{
    if (s > kMaxCappedSeconds) {
        return QStringLiteral("99:99:99");
    }
    // For 3930 seconds: 3930 / 3600 is 1, 65 % 60 is 5 and 3930 % 60 is 30, which gives 01:05:30.
    return clockCode(s / 3600, (s / 60) % 60, s % 60, true);
}

QString KRUtility::timeFromSeconds(quint32 s, bool showSeconds)
{
    QString code = timeFromSeconds(s);
    // Cutting at five characters works because the capped code has exactly two digits for the
    // hours; the uncapped one may have more.
    if (!showSeconds) {
        code.truncate(5);
    }
    // Just one zero goes, so 00:00:05 becomes 0:00:05 and keeps a digit for the hours.
    if (code.startsWith(QLatin1Char('0'))) {
        code.remove(0, 1);
    }
    return code;
}

QString KRUtility::fullTimeFromSeconds(quint32 s, bool showSeconds)
{
    return clockCode(s / 3600, (s / 60) % 60, s % 60, showSeconds);
}

double KRUtility::roundSeconds(double seconds)
{
    const VLUserDefaultsController* controller = VLUserDefaultsController::sharedUserDefaultsController();
    return roundSeconds(seconds, controller->boolForKeyPath(QStringLiteral("values.roundReportTimes")),
                        controller->integerForKeyPath(QStringLiteral("values.roundAmount")));
}

double KRUtility::roundSeconds(double x, bool roundReportTimes, qint64 roundAmountMinutes)
{
    if (!roundReportTimes || roundAmountMinutes <= 0 || std::isnan(x)) {
        return x;
    }
    // The step and the truncated value fit in 64 bits whatever the settings hold; the truncation saturates at the
    // signed 32-bit range like the conversion it stands for.
    const qint64 step = std::min<qint64>(roundAmountMinutes, std::numeric_limits<qint32>::max()) * 60;
    qint64 w;
    if (x >= double(std::numeric_limits<qint32>::max())) {
        w = std::numeric_limits<qint32>::max();
    } else if (x <= double(std::numeric_limits<qint32>::min())) {
        w = std::numeric_limits<qint32>::min();
    } else {
        w = qint64(x);
    }
    // With 15 minutes the step is 900: 1000.7 truncates to 1000, the remainder is 100, and the
    // result is 1000 - 100 + 900 = 1800. For 900.4 the remainder is 0 and the value comes back
    // with its fraction. A negative value has no positive remainder, so it is returned unchanged.
    const qint64 r = w % step;
    if (r > 0) {
        return double(w - r + step);
    }
    return x;
}

quint32 KRUtility::wholeSeconds(double seconds)
{
    // Written as a negation so that NaN, for which every comparison is false, also ends here.
    if (!(seconds > 0)) {
        return 0;
    }
    if (seconds >= double(std::numeric_limits<quint32>::max())) {
        return std::numeric_limits<quint32>::max();
    }
    return quint32(seconds);
}

double KRUtility::roundToWholeSecond(double seconds)
{
    return std::round(seconds);
}

std::optional<QString> KRUtility::applicationSupportFolder()
{
    const std::optional<QString> base = VellmarkFileManager::findSystemFolderType(
        VellmarkFileManager::kApplicationSupportFolderType, VellmarkFileManager::kUserDomain);
    if (!base) {
        VLAlert::run(
            {VLAlert::Style::Warning,
             QCoreApplication::translate("KRUtility", "Error"),
             QCoreApplication::translate("KRUtility",
                                         "There seems to be a problem with your system configuration. Please contact") +
                 QStringLiteral(" support@tarnwick.app ") + QCoreApplication::translate("KRUtility", "for assistance"),
             {QCoreApplication::translate("KRUtility", "OK")}});
        return std::nullopt;
    }
    const QString path = QDir(*base).filePath(QStringLiteral("Tarnwick"));
    // The job data is the user's clients, addresses and rates: the folder is the user's alone, also one made by an
    // earlier version under a looser umask.
    if (!VLPrivateFiles::makePrivateFolder(path)) {
        VLLog::write(QStringLiteral("Unable to create application support directory at location: \"%1\"").arg(path));
    }
    return path;
}

qint32 KRUtility::leadingInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' || text[i] == u'\v' ||
                     text[i] == u'\f')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        // Clamping at each digit keeps any length of input from overflowing 64 bits. The limit is
        // one above the signed maximum because the negative side reaches one further:
        // "-2147483649" gives -2147483648, while "2147483648" is brought down to 2147483647 at the
        // end.
        value = std::min(limit, value * 10 + (text[i].unicode() - u'0'));
        ++i;
    }
    if (negative) {
        return qint32(-std::min(value, limit));
    }
    return qint32(std::min<qint64>(value, std::numeric_limits<qint32>::max()));
}
