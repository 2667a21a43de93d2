#pragma once

#include <QString>

// Files and folders that hold the user's own data (clients, addresses, rates) are the user's alone, whatever the
// umask: files 0600, folders 0700.
namespace VLPrivateFiles {
// Makes `path` a folder only the user may enter. Missing parents are created 0700 too; parents that exist are left
// as they are. A folder that exists already loses its group and other rights when it is a real folder (not a link)
// owned by this user; one that is not is used as it is (the user put it there). False when `path` is no folder
// afterwards.
bool makePrivateFolder(const QString& path);
// Takes group and other rights from an existing file (0600 for a file the user may read and write). False when the
// file is missing or its mode could not be changed.
bool restrictToOwner(const QString& path);
} // namespace VLPrivateFiles
