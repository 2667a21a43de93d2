#pragma once

#include <QString>
#include <QStringView>

// File names for job archives made from a node's display name, for every place that writes one (the save panel's
// proposal, the drag-out to a folder). A display name may hold anything the user typed; a file name may not, or the
// file would land in another folder than the user chose, hide itself, or fail to be created.
namespace VLArchiveNames {

// The archive files' extension, without the dot.
inline constexpr QStringView extension = u"twk";
// What stands in for a character that cannot be part of a file name.
inline constexpr QChar replacement = u'-';
// The longest file name, in bytes, on the usual Linux file systems (ext4, btrfs, xfs, tmpfs: NAME_MAX).
inline constexpr qsizetype nameMaxBytes = 255;

// `name` made fit to be a single file name once `suffix` is appended: "/", control characters (NUL, line feeds, tabs,
// escapes, DEL, the C1 controls) and the Unicode line and paragraph separators become `replacement`, a leading "."
// does too (no hidden files, no "." or ".."), and the name is cut at a character boundary (never inside a letter with
// its accents or an emoji) so that, with the suffix, it takes at most `maxBytes` bytes in UTF-8. An empty name becomes
// "Untitled". The answer is the cleaned name without the suffix.
QString cleanFileName(const QString& name, QStringView suffix = u".twk", qsizetype maxBytes = nameMaxBytes);

} // namespace VLArchiveNames
