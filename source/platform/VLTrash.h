#pragma once

#include <QString>

// The desktop's trash as the freedesktop.org trash layout keeps it: the home trash under $XDG_DATA_HOME/Trash and,
// for files on other file systems, the trash folders at the top of their mount ($topdir/.Trash/$uid or
// $topdir/.Trash-$uid). A file put in the trash leaves an info file whose Path names where it came from.
//
// A drag source is told only which action the receiver took, never who the receiver was; that an offered file now
// lies in a trash is how the source can tell that its drag ended on the trash.
namespace VLTrash {
// True when `path` (absolute) is gone and a trash holds a file whose recorded original location is `path`.
bool holdsFileFrom(const QString& path);
} // namespace VLTrash
