#include "VLCalendarFormatter.h"

#include <cstdlib>

namespace {
constexpr qint64 kSecondsPerDay = 86400;
// The Julian day of 1 January 1970, the start of the epoch.
constexpr qint64 kEpochJulianDay = 2440588;
// Enough days for years of reports; beyond it the cache starts afresh rather than grow without bound.
constexpr qsizetype kMaxCachedDays = 1 << 16;

// The Julian day of 1 January of year 1: from it on, the proleptic Gregorian calendar's years are QDate's (which
// has no year 0 before it).
constexpr qint64 kFirstDayOfYearOne = 1721426;

// The proleptic Gregorian date of a day counted from 1 January 1970, by whole 400-year eras (H. Hinnant's
// days-to-civil algorithm), without the calendar machinery of QDate.
void civilDate(qint64 days, int& year, int& month, int& dayOfMonth)
{
    const qint64 shifted = days + 719468; // from 1 March of year 0
    const qint64 era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto dayOfEra = unsigned(shifted - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    dayOfMonth = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = int(qint64(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void put(QString& out, char16_t c)
{
    out += QChar(c);
}

void put(std::u16string& out, char16_t c)
{
    out.push_back(c);
}

void put(QString& out, const QString& text)
{
    out += text;
}

void put(std::u16string& out, const QString& text)
{
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

template <typename Out> void putTwoDigits(Out& out, int value)
{
    put(out, char16_t(u'0' + (value / 10) % 10));
    put(out, char16_t(u'0' + value % 10));
}

} // namespace

VLCalendarFormatter::VLCalendarFormatter(const QString& format, const QLocale& locale)
    : m_format(format)
    , m_systemZone(QTimeZone::systemTimeZone())
{
    // Qt and the C library find the local zone each in their own way; where they might disagree (an empty TZ, say),
    // the C library's answer, which local time everywhere else follows, is the one to keep.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const qint64 probe : {now, now + 182 * kSecondsPerDay, now - 182 * kSecondsPerDay}) {
        const QDateTime instant = QDateTime::fromSecsSinceEpoch(probe, Qt::UTC);
        if (m_systemZone.isValid() && m_systemZone.offsetFromUtc(instant) != instant.toLocalTime().offsetFromUtc()) {
            m_systemZone = QTimeZone();
        }
    }
    for (int m = 0; m < 12; ++m) {
        m_monthNames[size_t(m)] = locale.monthName(m + 1, QLocale::LongFormat);
        m_shortMonthNames[size_t(m)] = locale.monthName(m + 1, QLocale::ShortFormat);
    }

    const auto addLiteral = [this](QStringView text) {
        if (!m_tokens.empty() && m_tokens.back().piece == Piece::Literal) {
            m_tokens.back().literal += text;
        } else {
            m_tokens.push_back({Piece::Literal, text.toString()});
        }
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%' || i + 1 == n) {
            addLiteral(QStringView(&format.constData()[i], 1));
            continue;
        }
        const QChar conversion = format.at(i + 1);
        Piece piece = Piece::Literal;
        switch (conversion.unicode()) {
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
        ++i;
    }
}

int VLCalendarFormatter::utcOffsetAt(qint64 utcSeconds) const
{
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
    // The system zone's own rules answer without asking the C library, which checks the zone file on every call.
    if (m_systemZone.isValid()) {
        return m_systemZone.offsetFromUtc(instant);
    }
    return instant.toLocalTime().offsetFromUtc();
}

int VLCalendarFormatter::localOffsetOfDay(qint64 utcDay, qint64 utcSeconds) const
{
    // Tasks come in runs of nearby days, so the days seen lately are asked first, each in its own slot.
    RecentDay& recent = m_recentDays[size_t(utcDay) % m_recentDays.size()];
    if (utcDay == recent.day) {
        return recent.offset;
    }
    const auto found = m_dayOffsets.constFind(utcDay);
    if (found != m_dayOffsets.constEnd()) {
        recent = {utcDay, *found};
        return *found;
    }
    // Finding the local offset is far dearer than looking it up; tasks of one report fall on comparatively few days,
    // and the offset of a day is the same at its start and end unless a daylight-saving change falls inside it. Such
    // a day is not cached.
    const int atStart = utcOffsetAt(utcDay * kSecondsPerDay);
    const int atEnd = utcOffsetAt(utcDay * kSecondsPerDay + kSecondsPerDay - 1);
    if (atStart != atEnd) {
        return utcOffsetAt(utcSeconds);
    }
    if (m_dayOffsets.size() >= kMaxCachedDays) {
        m_dayOffsets.clear();
    }
    m_dayOffsets.insert(utcDay, atStart);
    recent = {utcDay, atStart};
    return atStart;
}

QDate VLCalendarFormatter::localDate(const QDateTime& date) const
{
    if (date.timeSpec() == Qt::LocalTime) {
        return date.date();
    }
    return localDateOfUtc(date.toMSecsSinceEpoch());
}

QDate VLCalendarFormatter::localDateOfUtc(qint64 msecsSinceEpoch) const
{
    const qint64 utcSeconds = floorDiv(msecsSinceEpoch, 1000);
    const qint64 utcDay = floorDiv(utcSeconds, kSecondsPerDay);
    const int offset = localOffsetOfDay(utcDay, utcSeconds);
    return QDate::fromJulianDay(kEpochJulianDay + floorDiv(utcSeconds + offset, kSecondsPerDay));
}

template <typename Out> void VLCalendarFormatter::write(Out& out, const QDateTime& date) const
{
    if (date.isValid()) {
        writeDay(out, localDate(date));
    }
}

template <typename Out> void VLCalendarFormatter::writeDay(Out& out, const QDate& day) const
{
    if (!day.isValid()) {
        return;
    }
    // Tasks come in runs of the same day: its parts are taken apart once for the run.
    if (day.toJulianDay() != m_lastJulianDay) {
        m_lastJulianDay = day.toJulianDay();
        if (m_lastJulianDay >= kFirstDayOfYearOne) {
            civilDate(m_lastJulianDay - kEpochJulianDay, m_lastYear, m_lastMonth, m_lastDayOfMonth);
        } else {
            day.getDate(&m_lastYear, &m_lastMonth, &m_lastDayOfMonth);
        }
    }
    const int year = m_lastYear;
    const int month = m_lastMonth;
    const int dayOfMonth = m_lastDayOfMonth;
    for (const Token& token : m_tokens) {
        switch (token.piece) {
        case Piece::Literal:
            put(out, token.literal);
            break;
        case Piece::Month:
            putTwoDigits(out, month);
            break;
        case Piece::Day:
            putTwoDigits(out, dayOfMonth);
            break;
        case Piece::DayWithoutZero:
            if (dayOfMonth >= 10) {
                put(out, char16_t(u'0' + dayOfMonth / 10));
            }
            put(out, char16_t(u'0' + dayOfMonth % 10));
            break;
        case Piece::ShortYear:
            putTwoDigits(out, std::abs(year) % 100);
            break;
        case Piece::Year: {
            // As QString::number writes it, without making a string.
            char16_t digits[12];
            int count = 0;
            for (int rest = std::abs(year); rest != 0 || count == 0; rest /= 10) {
                digits[count++] = char16_t(u'0' + rest % 10);
            }
            if (year < 0) {
                put(out, u'-');
            }
            while (count > 0) {
                put(out, digits[--count]);
            }
            break;
        }
        case Piece::ShortMonthName:
            put(out, m_shortMonthNames[size_t(month - 1)]);
            break;
        case Piece::MonthName:
            put(out, m_monthNames[size_t(month - 1)]);
            break;
        }
    }
}

void VLCalendarFormatter::appendDate(QString& out, const QDateTime& date) const
{
    write(out, date);
}

void VLCalendarFormatter::appendDate(std::u16string& out, const QDateTime& date) const
{
    write(out, date);
}

void VLCalendarFormatter::appendUtcDate(std::u16string& out, qint64 msecsSinceEpoch) const
{
    writeDay(out, localDateOfUtc(msecsSinceEpoch));
}

QString VLCalendarFormatter::stringFromDate(const QDateTime& date) const
{
    QString out;
    appendDate(out, date);
    return out;
}
