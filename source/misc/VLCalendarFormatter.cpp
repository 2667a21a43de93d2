/*
 * Turns dates into text by a format of percent sequences in the manner of strftime. The
 * constructor cuts the format into tokens and fetches the locale's month names once, so that
 * writing a date only walks the tokens. A date not held in local time is first moved to its local
 * calendar day, through a cache of UTC offsets kept by UTC day. Const calls write to that cache,
 * so one formatter must not be used from two threads at once.
 */
#include "VLCalendarFormatter.h"

#include <cstdlib>

namespace {
constexpr qint64 kSecondsPerDay = 86400;
// The Julian day of 1 January 1970, the start of the epoch.
constexpr qint64 kEpochJulianDay = 2440588;
// Enough days for years of reports; beyond it the cache starts afresh rather than grow without bound.
constexpr qsizetype kMaxCachedDays = 1 << 16;

// Rounds towards minus infinity, where C++ division rounds towards zero. Moments before 1970 need
// this: for second -1, -1 / 86400 is 0 with a remainder, so the answer becomes day -1, which is 31
// December 1969.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Meant for 0 to 99: 7 gives "07" and 42 gives "42", while a hundreds digit would be dropped.
void appendTwoDigits(QString& out, int value)
{
    out += QLatin1Char(char('0' + (value / 10) % 10));
    out += QLatin1Char(char('0' + value % 10));
}

int utcOffsetAt(qint64 utcSeconds)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC).toLocalTime().offsetFromUtc();
}
} // namespace

VLCalendarFormatter::VLCalendarFormatter(const QString& format, const QLocale& locale)
    : m_format(format)
{
    for (int m = 0; m < 12; ++m) {
        m_monthNames[size_t(m)] = locale.monthName(m + 1, QLocale::LongFormat);
        m_shortMonthNames[size_t(m)] = locale.monthName(m + 1, QLocale::ShortFormat);
    }

    const auto addLiteral = [this](QStringView text) {
        // Text next to text joins the last token, so a run of plain characters, added one by one,
        // is written in a single step.
        if (!m_tokens.empty() && m_tokens.back().piece == Piece::Literal) {
            m_tokens.back().literal += text;
        } else {
            m_tokens.push_back({Piece::Literal, text.toString()});
        }
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        // A percent sign at the very end has no letter after it and stays as text.
        if (c != u'%' || i + 1 == n) {
            addLiteral(QStringView(&format.constData()[i], 1));
            continue;
        }
        const QChar spec = format.at(i + 1);
        Piece piece = Piece::Literal;
        switch (spec.unicode()) {
        case u'm':
            piece = Piece::Month;
            break;
        case u'd':
            piece = Piece::Day;
            break;
        case u'e':
            piece = Piece::DayWithoutZero;
            break;
        case u'y':
            piece = Piece::ShortYear;
            break;
        case u'Y':
            piece = Piece::Year;
            break;
        case u'b':
            piece = Piece::ShortMonthName;
            break;
        case u'B':
            piece = Piece::MonthName;
            break;
        case u'%':
            addLiteral(u"%");
            ++i;
            continue;
        default:
            // Unknown sequences stay as they are; the next character is looked at again on its own.
            addLiteral(u"%");
            continue;
        }
        m_tokens.push_back({piece, QString()});
        // Steps over the letter too; the loop's own step covers only the percent sign.
        ++i;
    }
}

int VLCalendarFormatter::localOffsetOfDay(qint64 utcDay, qint64 utcSeconds) const
{
    const auto found = m_dayOffsets.constFind(utcDay);
    if (found != m_dayOffsets.constEnd()) {
        return *found;
    }
    // Asking the system for the local offset is slow; tasks of one report fall on few days, and the offset of a day
    // is the same at its start and end unless a daylight-saving change falls inside it. Such a day is not cached.
    const int atStart = utcOffsetAt(utcDay * kSecondsPerDay);
    // The last second of this day, not the first of the next, so that a change exactly at the next
    // midnight does not keep this day out of the cache.
    const int atEnd = utcOffsetAt(utcDay * kSecondsPerDay + kSecondsPerDay - 1);
    if (atStart != atEnd) {
        // On a day with a change the answer depends on the moment itself, so it is looked up for
        // that second.
        return utcOffsetAt(utcSeconds);
    }
    if (m_dayOffsets.size() >= kMaxCachedDays) {
        m_dayOffsets.clear();
    }
    m_dayOffsets.insert(utcDay, atStart);
    return atStart;
}

QDate VLCalendarFormatter::localDate(const QDateTime& date) const
{
    // A local date already carries its calendar day and needs no offset.
    if (date.timeSpec() == Qt::LocalTime) {
        return date.date();
    }
    const qint64 utcSeconds = floorDiv(date.toMSecsSinceEpoch(), 1000);
    const qint64 utcDay = floorDiv(utcSeconds, kSecondsPerDay);
    const int offset = localOffsetOfDay(utcDay, utcSeconds);
    // With an offset of 3600, second 84600 (23:30 UTC on day 0) becomes 88200, which falls on day
    // 1: 2 January 1970.
    return QDate::fromJulianDay(kEpochJulianDay + floorDiv(utcSeconds + offset, kSecondsPerDay));
}

void VLCalendarFormatter::appendDate(QString& out, const QDateTime& date) const
{
    // An invalid date adds nothing at all, not even the format's literal text.
    if (!date.isValid()) {
        return;
    }
    const QDate day = localDate(date);
    if (!day.isValid()) {
        return;
    }
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    for (const Token& token : m_tokens) {
        switch (token.piece) {
        case Piece::Literal:
            out += token.literal;
            break;
        case Piece::Month:
            appendTwoDigits(out, month);
            break;
        case Piece::Day:
            appendTwoDigits(out, dayOfMonth);
            break;
        case Piece::DayWithoutZero:
            if (dayOfMonth >= 10) {
                out += QLatin1Char(char('0' + dayOfMonth / 10));
            }
            out += QLatin1Char(char('0' + dayOfMonth % 10));
            break;
        case Piece::ShortYear:
            // The sign is dropped first, because a negative remainder would not give digit
            // characters.
            appendTwoDigits(out, std::abs(year) % 100);
            break;
        case Piece::Year:
            out += QString::number(year);
            break;
        case Piece::ShortMonthName:
            out += m_shortMonthNames[size_t(month - 1)];
            break;
        case Piece::MonthName:
            out += m_monthNames[size_t(month - 1)];
            break;
        }
    }
}

QString VLCalendarFormatter::stringFromDate(const QDateTime& date) const
{
    QString out;
    appendDate(out, date);
    return out;
}
