#pragma once

#include <QString>

#include <optional>

// The application's private temporary folder: "Tarnwick-<uid>" in the runtime folder (or the system's temporary
// folder), mode 0700, refused when it is a symbolic link or belongs to someone else. Files handed to other programs
// (dragged-out archives, mail attachments) are written into a fresh subfolder of it, one per use, so that names never
// collide and nothing another user placed there is ever read or overwritten.
namespace VLTemporaryFolder {
// A new, empty subfolder, or nothing (the reason is logged) when the private folder cannot be made safe.
std::optional<QString> freshSubfolder();
// Removes the subfolders (with what they hold; links are removed, never followed) last changed more than
// `maxAgeSeconds` ago: files handed over in an earlier run, long since read.
void sweepSubfoldersOlderThan(qint64 maxAgeSeconds);
} // namespace VLTemporaryFolder
