/*
 * Converts between a node's place in the job tree and a text path, escaping names so that one
 * containing a slash survives the round trip. Searching splits the path and goes down one level
 * per name; building a path climbs the parents and joins their names.
 */
#include "VLJobPath.h"

#include "VLJobGroup.h"

QStringList VLJobPath::split(const QString& path)
{
    QStringList names;
    QString current;
    bool escaped = false;
    for (const QChar c : path) {
        if (escaped) {
            current += c;
            escaped = false;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c == u'/') {
            names.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // A backslash at the very end escapes nothing and is kept as a character.
    if (escaped) {
        current += u'\\';
    }
    // An empty path has no names, whereas "a/" has two, the second of them empty.
    if (!path.isEmpty()) {
        names.append(current);
    }
    return names;
}

QString VLJobPath::join(const QStringList& names)
{
    QStringList escaped;
    escaped.reserve(names.size());
    for (QString name : names) {
        // Backslashes come first; otherwise those added before slashes would be doubled as well.
        name.replace(u'\\', QStringLiteral("\\\\"));
        name.replace(u'/', QStringLiteral("\\/"));
        escaped.append(name);
    }
    return escaped.join(u'/');
}

const VLJobViewItem* VLJobPath::find(const VLJobViewItem& root, const QString& path)
{
    const VLJobViewItem* node = &root;
    const QStringList names = split(path);
    for (const QString& name : names) {
        const VLJobGroup* group = node->asGroup();
        // Names are left over but this node is a job, which has no children.
        if (!group) {
            return nullptr;
        }
        const VLJobViewItem* next = nullptr;
        for (const auto& child : group->childItems()) {
            if (child->displayName() == name) {
                next = child.get();
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        node = next;
    }
    return node;
}

QString VLJobPath::pathOf(const VLJobViewItem& item)
{
    QStringList names;
    for (const VLJobViewItem* n = &item; n->parent(); n = n->parent()) {
        names.prepend(n->displayName());
    }
    return join(names);
}
