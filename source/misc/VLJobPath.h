#pragma once

#include <QString>
#include <QStringList>

class VLJobViewItem;

// A node's place in the tree as display names from the top ("Clients/Acme"); a "/" inside a name is written "\/"
// and a backslash "\\". The root itself is the empty path.
namespace VLJobPath {
QStringList split(const QString& path);
QString join(const QStringList& names);
// The node at `path` below `root` (the first child of that name at each step), `root` for an empty path, or nullptr.
const VLJobViewItem* find(const VLJobViewItem& root, const QString& path);
// The path of `item` up to, not including, its topmost ancestor.
QString pathOf(const VLJobViewItem& item);
} // namespace VLJobPath
