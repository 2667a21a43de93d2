#pragma once

#include <QString>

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
};
