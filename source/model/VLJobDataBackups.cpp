/*
 * Lists, writes, thins out and reads back the dated copies of the job data file, with the file
 * names as the only index. `datedFiles` parses and sorts those names, and the date queries, the
 * listings and the retention step start from it. `describe` decodes a copy and remembers the
 * result in `m_seen` under its path, checked against size and modification time. `restore` reads
 * the chosen copy, runs the present file through `addBackup`, and leaves installing the tree to
 * its caller.
 */
#include "VLJobDataBackups.h"

#include "VLBackupRetention.h"
#include "VLDurableFile.h"
#include "VLJob.h"
#include "VLJobDataStore.h"
#include "VLLog.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <sys/stat.h>

namespace {
const QString kPrefix = QStringLiteral("jobData-");
const QString kExtension = QStringLiteral(".twk");

int countJobs(const VLJobViewItem& node)
{
    if (node.isJob()) {
        return 1;
    }
    int count = 0;
    for (const auto& child : node.asGroup()->childItems()) {
        count += countJobs(*child);
    }
    return count;
}

qint64 modifiedNs(const struct stat& info)
{
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}
} // namespace

VLJobDataBackups::VLJobDataBackups(QString dataFolder)
    : m_dataFolder(std::move(dataFolder))
{}

QString VLJobDataBackups::folder() const
{
    return QDir(m_dataFolder).filePath(folderName());
}

QList<VLJobDataBackups::Dated> VLJobDataBackups::datedFiles() const
{
    // Groups 1 to 6 are the date and time, group 7 the optional counter. A name without a counter
    // captures nothing there, `toInt` gives 0, and the copy sorts before "-1" of the same second.
    static const QRegularExpression pattern(
        QStringLiteral("^jobData-(\\d{4})-(\\d{2})-(\\d{2})-(\\d{2})(\\d{2})(\\d{2})(?:-(\\d{1,6}))?\\.twk$"));
    QList<Dated> files;
    const QDir dir(folder());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const auto number = [&](int group) {
            return match.captured(group).toInt();
        };
        const QDate day(number(1), number(2), number(3));
        const QTime time(number(4), number(5), number(6));
        // Digits alone do not make a date: 2023-02-30 fits the pattern and is passed over here.
        if (!day.isValid() || !time.isValid()) {
            continue;
        }
        files.append({dir.filePath(name), QDateTime(day, time), number(7)});
    }
    // Comparing the counter as a number puts "-10" after "-2", which an order by name would not.
    std::sort(files.begin(), files.end(), [](const Dated& a, const Dated& b) {
        return a.date != b.date ? a.date < b.date : a.sequence < b.sequence;
    });
    return files;
}

QList<QDateTime> VLJobDataBackups::dates() const
{
    QList<QDateTime> dates;
    for (const Dated& file : datedFiles()) {
        dates.append(file.date);
    }
    return dates;
}

bool VLJobDataBackups::hasBackupOn(const QDate& day) const
{
    const QList<QDateTime> all = dates();
    return std::any_of(all.begin(), all.end(), [&](const QDateTime& date) { return date.date() == day; });
}

QString VLJobDataBackups::addBackup(const QByteArray& bytes, const QDateTime& date, QString* error)
{
    const QString backupFolder = folder();
    if (!VLDurableFile::makePrivateFolder(backupFolder, error)) {
        VLLog::write(QStringLiteral("Unable to create the backup folder \"%1\" (%2)").arg(backupFolder, *error));
        return {};
    }
    // Names carry whole seconds, so the milliseconds are dropped: `stamp` then matches the date
    // `datedFiles` reads back from the new name.
    const QDateTime stamp(date.date(), QTime(date.time().hour(), date.time().minute(), date.time().second()));
    const QString first = QDir(backupFolder).filePath(kPrefix + stamp.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    QString path = first + kExtension;
    // `exists` follows links and is false for a dangling one, so the link itself is tested too
    // before a name counts as free.
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        path = first + QLatin1Char('-') + QString::number(n) + kExtension;
    }
    if (!VLDurableFile::writeAtomically(path, bytes, error)) {
        VLLog::write(QStringLiteral("Unable to write the backup \"%1\" (%2)").arg(path, *error));
        return {};
    }

    // The new copy is the newest at `date`, so the rule never takes it.
    const QList<Dated> files = datedFiles();
    // Filled in the order of `files`, so a position the rule returns picks the same entry in both
    // lists.
    QList<QDateTime> fileDates;
    for (const Dated& file : files) {
        fileDates.append(file.date);
    }
    for (const int position : VLBackupRetention::expired(fileDates, stamp)) {
        const QString& old = files[position].path;
        // An old copy that cannot be removed is only logged; the new backup still counts as made.
        if (QFile::remove(old)) {
            m_seen.remove(old);
        } else {
            VLLog::write(QStringLiteral("Unable to remove the old backup \"%1\"").arg(old));
        }
    }
    VLDurableFile::syncFolder(backupFolder);
    return path;
}

std::unique_ptr<VLJobGroup> VLJobDataBackups::readTree(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    // Read, not mapped, as the load reads: a mapped file that shrinks while it is read would end the process.
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    if (!result) {
        *error = result.error;
        return nullptr;
    }
    if (!result.root->isGroup()) {
        *error = QStringLiteral("the file holds a single job, not a job tree");
        return nullptr;
    }
    // The cast relies on the `isGroup` check above; `release` passes ownership to the typed
    // pointer.
    return std::unique_ptr<VLJobGroup>(static_cast<VLJobGroup*>(result.root.release()));
}

VLJobDataBackups::Backup VLJobDataBackups::describe(const Dated& file)
{
    struct stat info = {};
    const bool known = ::stat(QFile::encodeName(file.path).constData(), &info) == 0;
    // A file that `stat` cannot describe is still decoded but not cached, since there is nothing
    // to compare it with later.
    if (known) {
        const auto seen = m_seen.constFind(file.path);
        if (seen != m_seen.constEnd() && seen->size == qint64(info.st_size) && seen->modifiedNs == modifiedNs(info)) {
            return seen->backup;
        }
    }
    Backup backup;
    backup.path = file.path;
    backup.date = file.date;
    backup.size = known ? qint64(info.st_size) : 0;
    if (const std::unique_ptr<VLJobGroup> root = readTree(file.path, &backup.error)) {
        backup.readable = true;
        backup.jobCount = countJobs(*root);
        backup.totalTime = root->totalTime();
    }
    if (known) {
        // Failures are remembered too, so an unreadable copy is not decoded again until its size
        // or modification time changes.
        m_seen.insert(file.path, {qint64(info.st_size), modifiedNs(info), backup});
    }
    return backup;
}

QList<VLJobDataBackups::Backup> VLJobDataBackups::backups()
{
    QList<Backup> list;
    const QList<Dated> files = datedFiles();
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        list.append(describe(*it));
    }
    return list;
}

std::optional<VLJobDataBackups::Backup> VLJobDataBackups::newestReadable()
{
    const QList<Dated> files = datedFiles();
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        Backup backup = describe(*it);
        if (backup.readable) {
            return backup;
        }
    }
    return std::nullopt;
}

VLJobDataBackups::RestoreOutcome VLJobDataBackups::restore(const QString& path, const QDateTime& now)
{
    RestoreOutcome outcome;
    // Must come before `addBackup`, whose retention step may remove the very file at `path`; by
    // then the tree is in memory.
    std::unique_ptr<VLJobGroup> root = readTree(path, &outcome.error);
    if (!root) {
        VLLog::write(QStringLiteral("Could not read the backup \"%1\" (%2)").arg(path, outcome.error));
        return outcome;
    }
    const QDir data(m_dataFolder);
    // The second file is looked at only when the main one does not exist. A main file that exists
    // but does not open ends the restore rather than falling through to the second.
    for (const QString& name : {VLJobDataStore::mainFileName(), VLJobDataStore::backupFileName()}) {
        QFile present(data.filePath(name));
        if (!present.exists()) {
            continue;
        }
        if (!present.open(QIODevice::ReadOnly)) {
            outcome.error = present.errorString();
            return outcome;
        }
        outcome.keptPath = addBackup(present.readAll(), now, &outcome.error);
        if (outcome.keptPath.isEmpty()) {
            return outcome;
        }
        break;
    }
    // Set last, so each early return above leaves `root` null, which tells the caller that nothing
    // was restored.
    outcome.root = std::move(root);
    return outcome;
}
