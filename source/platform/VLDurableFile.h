#pragma once

#include <QByteArray>
#include <QString>

// Files that survive a crash or a power cut whole or not at all, readable by the user only.
//
// `writeAtomically` writes through a temporary file in the same folder, synced to the disk before it is renamed over
// the old one, so that a reader finds the old bytes or the new ones and never a mixture; the folder is synced by
// `syncFolder`, which makes the rename itself durable. Failures come back with the system's reason.
namespace VLDurableFile {
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error);
// Makes renames, new names and removals in `folder` durable.
void syncFolder(const QString& folder);
// Creates `path` (and what is missing above it) for the user alone, or takes it away from the others when it exists;
// false with the reason when it cannot be made, or is not a folder.
bool makePrivateFolder(const QString& path, QString* error);
} // namespace VLDurableFile
