#pragma once

#include <QString>

#include <optional>

// Class-level helpers without state: the three renderings of whole seconds as time codes, the report rounding
// rule, and the application's data folder.
//
// Time codes use ":" and decimal digits only and are never localised. Every field has at least two digits.
class KRUtility
{
public:
    KRUtility() = delete;

    // HH:MM:SS, capped: anything above 359999 seconds is "99:99:99".
    static QString timeFromSeconds(quint32 seconds);
    // The capped code without the leading zero of the hours (1:05:30), optionally without the seconds (1:05).
    static QString timeFromSeconds(quint32 seconds, bool showSeconds);
    // HH:MM:SS without a cap (123:04:05), optionally without the seconds, which are dropped, not rounded.
    static QString fullTimeFromSeconds(quint32 seconds, bool showSeconds);

    // Rounds up to the next multiple of the rounding step when "roundReportTimes" is on; reads both settings on
    // every call, so a change applies to the next rendering. Exact multiples, zero and negatives stay as they are.
    static double roundSeconds(double seconds);
    // The same rule with the settings given: for callers that round many values in one pass. A step of zero or
    // less minutes means no rounding.
    static double roundSeconds(double seconds, bool roundReportTimes, qint64 roundAmountMinutes);

    // A double of seconds as whole seconds for rendering: truncated toward zero, negatives and NaN as 0, and
    // values beyond the unsigned 32-bit range as its maximum.
    static quint32 wholeSeconds(double seconds);
    // The nearest whole second, halves away from zero.
    static double roundToWholeSecond(double seconds);

    // "Tarnwick" in the user's application-support folder (XDG data home), created when missing. Without an
    // application-support folder the user is alerted and the result is empty; a folder that cannot be created is
    // logged and its path still returned.
    static std::optional<QString> applicationSupportFolder();

    // Reads the leading decimal integer of `text` as a C library would: leading white space skipped, an optional
    // sign, digits up to the first other character; no digits give 0. Saturates at the signed 32-bit range.
    static qint32 leadingInteger(QStringView text);
};
