#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class VLJobGroup;
class VLTreeSnapshot;

// "jobData.outline", beside the job data file: the groups and jobs of the file's tree without their tasks, in the
// archive's own format, tagged with the identity of the job data file it describes (device, inode, size, times of
// modification and of status change). A start reads it in about a millisecond in place of a job data file that may
// hold hundreds of megabytes, as long as the job data file still has that identity; the job data file itself is then
// read after the window is up, and checked against it (VLJobDataLoader).
//
// Nothing but a start's speed depends on it: a missing, damaged, stale or unreadable outline is simply not used, and
// the start reads the job data file first, as it would without one. Hence it is written without a sync: a write that
// a crash cuts short leaves a file that fails its checksum, and a job data file written after it has another identity.
class VLJobDataOutline
{
public:
    static QString fileName() { return QStringLiteral("jobData.outline"); }

    // What tells one version of a file from another: a replaced, rewritten or touched file has another identity.
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 statusChangedNs = 0;
        bool operator==(const Identity& other) const = default;
    };
    // The identity of the file at `path` now; none when it does not exist or is not a regular file.
    static std::optional<Identity> identityOf(const QString& path);

    // The bytes of an outline file: `archive` (the outline's own archive) for the file of identity `of`.
    static QByteArray encode(const Identity& of, QByteArrayView archive);
    struct Decoded
    {
        Identity identity;
        QByteArray archive;
    };
    // The parts of an outline file; none when the bytes are not one whole (wrong tag or version, cut short, extra
    // bytes, a checksum that does not match).
    static std::optional<Decoded> decode(QByteArrayView bytes);

    // The tree the outline in `folder` holds, when it describes the job data file there as that file is now and its
    // archive reads as a tree; nullptr otherwise.
    static std::unique_ptr<VLJobGroup> read(const QString& folder);
    // Makes the outline in `folder` describe the job data file of identity `of`, whose tree `tree` is (its tasks are
    // left out), unless it does so already. False, with the reason, when it cannot be written; the old outline is
    // then removed, so that it can never describe the file wrongly.
    static bool write(const QString& folder, const Identity& of, const VLTreeSnapshot& tree, QString* error);
};
