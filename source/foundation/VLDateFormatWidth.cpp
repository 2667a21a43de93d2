// VLDateFormatTable's measuring, apart from its table: the font metrics need the GUI library, which a program that
// only formats dates (tarnwick-report) then does not load at its start.
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"

#include <QFontMetricsF>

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
