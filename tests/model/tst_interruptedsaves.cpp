#include "VLJobDataStore.h"
#include "VLJobGroup.h"
#include "VLTestEnvironment.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <optional>

namespace {
constexpr int kKills = 60;
constexpr int kTasks = 100000;

// The generation a job data file holds ("generation N" as the first job's name), or none when it does not decode.
std::optional<int> generationIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    if (!result || !result.root->isGroup() || result.root->asGroup()->numberOfChildren() == 0) {
        return std::nullopt;
    }
    bool isNumber = false;
    const int generation =
        result.root->asGroup()->childAtIndex(0)->displayName().section(QLatin1Char(' '), 1).toInt(&isNumber);
    return isNumber ? std::optional<int>(generation) : std::nullopt;
}

// The numbers after `prefix` on the lines that start with it, in order.
QList<int> numbers(const QStringList& lines, const QString& prefix)
{
    QList<int> found;
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) {
            found.append(line.mid(prefix.size()).toInt());
        }
    }
    return found;
}

QString text(const std::optional<int>& generation)
{
    return generation ? QString::number(*generation) : u"nothing readable"_qs;
}
} // namespace

// A process saving a large tree in the background, killed outright again and again at moments no one chooses. Each
// save writes the main file, then the backup, each whole or not at all: after every kill the main file holds the last
// save the process began to write or the one before, and the backup the main file's tree or the one before it.
class TestInterruptedSaves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKillLeavesTheLastOrThePreviousSave();
};

void TestInterruptedSaves::everyKillLeavesTheLastOrThePreviousSave()
{
    VLTestEnvironment env;
    const QString folder = env.applicationFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString mainPath = folder + u"/jobData.twk"_qs;
    const QString backupPath = folder + u"/~jobData.twk"_qs;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    std::optional<int> backupBefore;
    int killedWhileWriting = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess probe;
        probe.start(QStringLiteral(TARNWICK_SAVE_LOOP_PROBE), {folder, QString::number(kTasks)});
        QVERIFY(probe.waitForStarted());
        QStringList lines;
        const auto readLines = [&] {
            while (probe.canReadLine()) {
                lines.append(QString::fromUtf8(probe.readLine()).trimmed());
            }
        };
        while (numbers(lines, u"loaded "_qs).isEmpty() && probe.state() == QProcess::Running) {
            probe.waitForReadyRead(30000);
            readLines();
        }
        QVERIFY2(!numbers(lines, u"loaded "_qs).isEmpty(),
                 qPrintable(lines.join(u'\n') + QString::fromUtf8(probe.readAllStandardError())));
        const int loaded = numbers(lines, u"loaded "_qs).first();
        if (kill == 0) {
            // The first run made the tree and saved it before it said so.
            backupBefore = generationIn(backupPath);
        }
        const int wait = int(random.bounded(400));
        QTest::qWait(wait);
        probe.kill();
        QVERIFY(probe.waitForFinished(10000));
        readLines();

        // The saves this run began to write, in order, after the tree it loaded from the main file.
        const QList<int> writes = numbers(lines, u"writing "_qs);
        const std::optional<int> main = generationIn(mainPath);
        const std::optional<int> backup = generationIn(backupPath);
        QStringList writesText;
        for (const int generation : writes) {
            writesText.append(QString::number(generation));
        }
        const QString what =
            u"kill %1 after %2 ms: main %3, backup %4; loaded %5 with the backup at %6, then wrote %7"_qs.arg(kill)
                .arg(wait)
                .arg(text(main), text(backup))
                .arg(loaded)
                .arg(text(backupBefore), writesText.join(u", "_qs));
        // Each save puts the main file in place, then the backup. Before the last save began, both files held the
        // one before it; before the run's first, what the run found.
        using Files = std::pair<std::optional<int>, std::optional<int>>;
        const Files before = writes.size() > 1 ? Files{writes.at(writes.size() - 2), writes.at(writes.size() - 2)}
                                               : Files{loaded, backupBefore};
        QList<Files> allowed{before};
        if (!writes.isEmpty()) {
            allowed.append({writes.last(), before.second});
            allowed.append({writes.last(), writes.last()});
        }
        QVERIFY2(allowed.contains(Files{main, backup}), qPrintable(what));
        if (!writes.isEmpty() && Files{main, backup} != allowed.last()) {
            ++killedWhileWriting;
        }
        backupBefore = backup;
    }
    qInfo("%d of %d kills came while a save was being written", killedWhileWriting, kKills);
    QVERIFY(killedWhileWriting > 0);
}

QTEST_GUILESS_MAIN(TestInterruptedSaves)
#include "tst_interruptedsaves.moc"
