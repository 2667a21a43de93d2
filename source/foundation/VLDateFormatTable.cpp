#include "VLDateFormatTable.h"

#include "VLCalendarFormatter.h"

#include <QFontMetricsF>

namespace {
struct Entry
{
    const char16_t* format;
    int width;
};

constexpr Entry kEntries[VLDateFormatTable::count] = {
    {u"%m/%d/%y", 60},  {u"%d/%m/%y", 60},  {u"%B %e, %Y", 120},
    {u"%e %B %Y", 116}, {u"%b %d, %Y", 82}, {u"%d %b %Y", 78},
};

const Entry& entry(int index)
{
    return kEntries[(index >= 0 && index < VLDateFormatTable::count) ? index : 0];
}
} // namespace

QString VLDateFormatTable::formatString(int index)
{
    return QString::fromUtf16(entry(index).format);
}

int VLDateFormatTable::width(int index)
{
    return entry(index).width;
}

qreal VLDateFormatTable::widestDateWidth(int index, const QFontMetricsF& metrics, const QLocale& locale)
{
    QChar widestDigit = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widestDigit)) {
            widestDigit = QChar(digit);
        }
    }
    const VLCalendarFormatter formatter(formatString(index), locale);
    qreal widest = 0;
    for (int month = 1; month <= 12; ++month) {
        // Two-digit day and four-digit year: the longest numbers any format writes.
        QString text = formatter.stringFromDate(QDateTime(QDate(2000, month, 28), QTime(12, 0)));
        for (QChar& c : text) {
            if (c >= u'0' && c <= u'9') {
                c = widestDigit;
            }
        }
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest;
}
