#pragma once

#include <QLocale>
#include <QString>

class QFontMetricsF;

// The six calendar formats a user can choose for dates, with the column width (in points) that each needs in the
// task table, by index (the value of the "dateFormat" setting). An index outside 0 to 5 answers the entry of index 0,
// so a damaged setting still gives a usable date.
class VLDateFormatTable
{
public:
    VLDateFormatTable() = delete;

    static constexpr int count = 6;

    static QString formatString(int index);
    static int width(int index);
    // The advance of the widest date format `index` can write in `metrics`' font and `locale`'s month names: every
    // month, with each digit counted as the font's widest digit. The table's width is a minimum, for the faces it
    // was made for; other faces need more.
    static qreal widestDateWidth(int index, const QFontMetricsF& metrics, const QLocale& locale = QLocale());
};
