#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class VLJobViewItem;

// Job archives as files on disk: one node and its subtree per ".twk" file. Writing into a folder never overwrites
// (a taken name counts up); saving to a chosen path replaces the file whole or not at all; reading turns away anything
// that is not an archive by its first bytes. Failures are answered as values (and logged where no one else hears of
// them).
class VLJobArchiveFiles
{
public:
    // Whether `path` names a job archive by its extension: exactly ".twk".
    static bool hasArchiveExtension(const QString& path);
    // The file name a node's archive gets, before counting: cleaned as every archive name is
    // (`VLArchiveNames::cleanFileName`), within `maxBytes` bytes of UTF-8 with room kept for a counter.
    static QString archiveFileBaseName(const QString& displayName, int maxBytes = 255);
    // Writes the archive of `node` into `folder` under the node's cleaned display name with ".twk", counting up
    // ("Name-1.twk", ...) while a name is taken; never overwrites. Answers the file name, or nothing (logged).
    static std::optional<QString> writeArchiveFile(const VLJobViewItem& node, const QString& folder);
    // The same for archive bytes made earlier, named after `displayName`.
    static std::optional<QString> writeArchiveBytes(const QByteArray& bytes, const QString& displayName,
                                                    const QString& folder);
    // Writes the archive of `node` and its subtree to `path`, replacing what is there atomically; false with the
    // reason.
    static bool saveArchiveFile(const VLJobViewItem& node, const QString& path, QString* error);
    // Reads one archive file: the node, or nothing with the reason.
    static std::unique_ptr<VLJobViewItem> readArchiveFile(const QString& path, QString* error);
};
