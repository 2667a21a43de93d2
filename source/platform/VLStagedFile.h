#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file replaced whole or not at all, in two steps, as `VLDurableFile::writeAtomically` replaces it: `stage` writes
// the bytes into a temporary file beside the path, readable by the user only, and syncs it to the disk; `commit`
// then renames it over the path. Several files can be staged at once (on threads of their own, one file each) and
// committed in the order their names must change. A file staged and never committed leaves nothing behind.
// Failures come back with the system's reason.
class VLStagedFile
{
public:
    explicit VLStagedFile(const QString& path);

    bool stage(const QByteArray& bytes, QString* error);
    // Only after a `stage` that succeeded.
    bool commit(QString* error);

private:
    QSaveFile m_file;
};
