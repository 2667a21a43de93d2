#pragma once

#include "VLJobGroup.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The dated copies of the job data file, in the folder "backups" of the data folder: the folder is the user's alone
// and each copy readable by the user only. A copy is named by the local time it was made,
// "jobData-YYYY-MM-DD-HHMMSS.twk", with "-1", "-2", ... before the extension when that name is taken; other files
// there are left alone.
//
// `addBackup` writes a copy durably (synced before it takes its name, the folder synced after), then removes what the
// retention rule (VLBackupRetention) no longer keeps. `backups` tells what each copy holds, decoding it as the load
// decodes the job data file: one that does not decode is listed as unreadable, and is never restored. `restore` keeps
// the present job data file as a backup first, then hands back the chosen copy's tree for the caller to install.
class VLJobDataBackups
{
public:
    static QString folderName() { return QStringLiteral("backups"); }

    struct Backup
    {
        QString path;
        QDateTime date; // local time of the copy, from its name
        qint64 size = 0;
        bool readable = false;
        QString error; // why it does not read; empty when it does
        int jobCount = 0;
        double totalTime = 0.0;
    };

    // The backups of the data folder `dataFolder`.
    explicit VLJobDataBackups(QString dataFolder);

    QString folder() const;
    // The dates of the backups there, oldest first, without reading them.
    QList<QDateTime> dates() const;
    bool hasBackupOn(const QDate& day) const;

    // Writes `bytes` as a new backup dated `date` (the local wall clock), then removes the backups that the retention
    // rule no longer keeps at that moment. Answers the new file's path, or an empty one with the reason in `error`.
    QString addBackup(const QByteArray& bytes, const QDateTime& date, QString* error);

    // Every backup, newest first, with what it holds. A file read once is not read again while it is unchanged.
    QList<Backup> backups();
    // The newest backup that reads, reading no further back than needed.
    std::optional<Backup> newestReadable();

    // The tree of the job data file or backup at `path`, or nullptr with the reason in `error`.
    static std::unique_ptr<VLJobGroup> readTree(const QString& path, QString* error);

    struct RestoreOutcome
    {
        std::unique_ptr<VLJobGroup> root; // nullptr when nothing was restored
        QString error;                    // why not
        QString keptPath;                 // the backup the present file became; empty when there was none
    };
    // Reads the backup at `path`; when it reads, the present job data file (the main file, or the second copy when
    // only that is there) becomes a backup dated `now`, and the backup's tree comes back. Nothing changes on disk
    // when the backup does not read, and nothing is restored when the present file could not be kept.
    RestoreOutcome restore(const QString& path, const QDateTime& now);

private:
    struct Dated
    {
        QString path;
        QDateTime date;
        int sequence = 0;
    };
    // Oldest first.
    QList<Dated> datedFiles() const;
    Backup describe(const Dated& file);

    QString m_dataFolder;
    struct Seen
    {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        Backup backup;
    };
    QHash<QString, Seen> m_seen;
};
