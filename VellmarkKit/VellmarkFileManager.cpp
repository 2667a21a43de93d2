/*
 * Answers Qt's generic data location for one pair of folder type and domain; any other pair, or an
 * empty location, gives nothing.
 */
#include "VellmarkFileManager.h"

#include <QStandardPaths>

std::optional<QString> VellmarkFileManager::findSystemFolderType(quint32 folderType, int domain)
{
    if (folderType != kApplicationSupportFolderType || domain != kUserDomain) {
        return std::nullopt;
    }
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}
