/*
 * Answers a date format's pattern and column width from one constant table, through a shared index
 * check that keeps both on the same row.
 */
#include "VLDateFormatTable.h"

namespace {
struct Entry
{
    const char16_t* format;
    int width;
};

// Reordering rows would change which format a saved setting picks.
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
