#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLLog.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTimerJournal.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <vector>

#include <sys/stat.h>

using namespace VLTestTrees;

namespace {
constexpr double kPlanning = 90.123456789;
constexpr double kCalls = 30.5;

// Clients > [Acme: Planning, Calls; Globex: Design]; Other > [Acme: Planning] (another job of the same name).
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs);
    VLJob* acme = addJob(*clients, u"Acme"_qs);
    addTask(*acme, kPlanning, u"Planning"_qs);
    addTask(*acme, kCalls, u"Calls"_qs);
    addTask(*addJob(*clients, u"Globex"_qs), 60, u"Design"_qs);
    VLJobGroup* other = addGroup(*root, u"Other"_qs);
    addTask(*addJob(*other, u"Acme"_qs), 5, u"Planning"_qs);
    return root;
}

std::unique_ptr<VLJobGroup> decoded(const QByteArray& bytes)
{
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(bytes);
    if (!result || !result.root->asGroup()) {
        return nullptr;
    }
    return std::unique_ptr<VLJobGroup>(result.root.release()->asGroup());
}

VLJob* acmeOf(VLJobGroup& root)
{
    return root.childAtIndex(0)->asGroup()->childAtIndex(0)->asJob();
}

struct stat statOf(const QString& path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

ino_t inodeOf(const QString& path)
{
    return statOf(path).st_ino;
}

// One session of the program as the journal sees it: the live tree, the job data file (the bytes of the last save
// that reached it), the timer's accounting on the test clock, and the journal between them.
class Session
{
public:
    Session(VLTestEnvironment& env, const QString& folder, const QString& bootId = u"boot-1"_qs)
        : m_env(env)
        , m_tree(sampleTree())
        , m_journal([this] { save(); }, bootId)
    {
        m_journal.setFolder(folder);
        m_file = VLTreeArchiver::archivedDataWithRootObject(*m_tree);
    }

    VLJob* acme() { return acmeOf(*m_tree); }
    VLTimerJournal& journal() { return m_journal; }
    const QByteArray& file() const { return m_file; }

    void start(int taskIndex)
    {
        acme()->setSelectedTask(taskIndex);
        m_accounted = m_env.clock().elapsed();
        m_journal.timerStarted(*acme(), acme()->selectedTaskObject(), m_accounted);
    }
    // `seconds` of ticks, one a second (the last one shorter when it is not whole).
    void tick(double seconds)
    {
        for (; seconds > 1e-9; seconds -= 1.0) {
            tickOnce(std::min(1.0, seconds));
        }
    }
    // One tick after `seconds` (a stall when it is long), adding what passed as the timer does.
    void tickOnce(double seconds)
    {
        m_env.clock().advance(seconds);
        const double now = m_env.clock().elapsed();
        VLTask* task = acme()->selectedTaskObject();
        task->addSecondsToTime(now - m_accounted);
        m_journal.timerTicked(*acme(), *task, now - m_accounted, now);
        m_accounted = now;
    }
    void stop() { m_journal.timerStopped(); }
    // A save: `works` whether the file is written, `heard` whether the process lived to tell the journal.
    void save(bool works = true, bool heard = true)
    {
        m_journal.willSave();
        if (works) {
            m_file = VLTreeArchiver::archivedDataWithRootObject(*m_tree);
        }
        if (heard) {
            m_journal.didSave(works);
        }
    }
    // A save written after it was asked for and answered after that, as the store's thread does it: asked now (the
    // tree as it is now), then the oldest asked is written, then the oldest unanswered is answered, each in order.
    void ask() { m_asked.push_back({m_journal.willSave(), VLTreeArchiver::archivedDataWithRootObject(*m_tree)}); }
    void writeAsked()
    {
        QVERIFY(m_writtenAsked < m_asked.size());
        m_file = m_asked[m_writtenAsked++].bytes;
    }
    // Saved when written; a save answered unwritten failed or was replaced by a later one.
    void answerAsked()
    {
        QVERIFY(!m_asked.empty());
        const bool written = m_writtenAsked > 0;
        m_journal.didSave(m_asked.front().number, written);
        m_asked.erase(m_asked.begin());
        m_writtenAsked -= written ? 1 : 0;
    }

private:
    VLTestEnvironment& m_env;
    std::unique_ptr<VLJobGroup> m_tree;
    VLTimerJournal m_journal;
    QByteArray m_file;
    double m_accounted = 0.0;
    struct Asked
    {
        quint64 number;
        QByteArray bytes;
    };
    std::vector<Asked> m_asked;
    size_t m_writtenAsked = 0;
};

// The next start: the tree the file holds and a journal reading what was left.
struct NextStart
{
    NextStart(const QByteArray& file, const QString& folder, const QString& bootId = u"boot-1"_qs)
        : tree(decoded(file))
        , journal({}, bootId)
    {
        journal.setFolder(folder);
    }
    VLTimerJournal::Left read() { return journal.leftOffer(*tree, &offer); }

    std::unique_ptr<VLJobGroup> tree;
    VLTimerJournal journal;
    VLTimerJournal::Offer offer;
};
} // namespace

Q_DECLARE_METATYPE(VLTimerJournal::Left)

// The timer's journal: what it writes and when, and what a later start offers from it.
class TestTimerJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writesAtTheStartAndEveryTenSeconds_data();
    void writesAtTheStartAndEveryTenSeconds();
    void offersOnlyWhatNoSaveHolds_data();
    void offersOnlyWhatNoSaveHolds();
    void findsTheTaskInAChangedTree_data();
    void findsTheTaskInAChangedTree();
    void afterARestartTheWallClockMeasures_data();
    void afterARestartTheWallClockMeasures();
    void anAnsweredOfferIsNeverMadeTwice();
    void unreadableJournalsAndLeftoversAreRemoved();

private:
    QString journalPath() const { return m_folder + u"/jobData.twk.timer"_qs; }

    std::unique_ptr<VLTestEnvironment> m_env;
    QString m_folder;
    QStringList m_log;
};

void TestTimerJournal::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_folder = m_env->applicationFolder();
    QVERIFY(QDir().mkpath(m_folder));
    m_log.clear();
    VLLog::setSink([this](const QString& line) { m_log.append(line); });
}

void TestTimerJournal::cleanup()
{
    VLLog::setSink({});
    m_env.reset();
}

void TestTimerJournal::writesAtTheStartAndEveryTenSeconds_data()
{
    // Ticks, each of up to a second, or a stall of the given length in one tick ("s12").
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<int>("writes");
    QTest::addColumn<double>("offered");

    QTest::newRow("killed at once") << u""_qs << 1 << 0.0;
    QTest::newRow("9.5 s: only the start is written") << u"9.5"_qs << 1 << 0.0;
    QTest::newRow("10 s") << u"10"_qs << 2 << 10.0;
    QTest::newRow("25 s") << u"25"_qs << 3 << 20.0;
    QTest::newRow("a stall of 12 s is written at once") << u"2;s12;3"_qs << 2 << 14.0;
    QTest::newRow("an hour") << u"3600"_qs << 361 << 3600.0;
}

void TestTimerJournal::writesAtTheStartAndEveryTenSeconds()
{
    QFETCH(QString, ticks);
    QFETCH(int, writes);
    QFETCH(double, offered);
    const QDateTime started = m_env->clock().currentDateTime();
    QByteArray file;
    {
        Session session(*m_env, m_folder);
        session.start(0);
        QVERIFY(QFile::exists(journalPath()));
        QCOMPARE(statOf(journalPath()).st_mode & 0777, mode_t(0600));
        int seen = 1;
        ino_t inode = inodeOf(journalPath());
        for (const QString& part : ticks.split(u';', Qt::SkipEmptyParts)) {
            const bool stall = part.startsWith(u's');
            const double seconds = part.mid(stall ? 1 : 0).toDouble();
            for (double left = seconds; left > 1e-9; left -= stall ? left : 1.0) {
                session.tickOnce(stall ? left : std::min(1.0, left));
                // Every write is a new file renamed over the old one.
                if (const ino_t now = inodeOf(journalPath()); now != inode) {
                    ++seen;
                    inode = now;
                }
            }
        }
        QCOMPARE(seen, writes);
        file = session.file();
        // The process ends here without stopping the timer or saving.
    }
    NextStart next(file, m_folder);
    if (offered == 0.0) {
        QCOMPARE(next.read(), VLTimerJournal::Left::NothingToAdd);
        QVERIFY(!QFile::exists(journalPath()));
        return;
    }
    QCOMPARE(next.read(), VLTimerJournal::Left::Offered);
    QCOMPARE(next.offer.task, acmeOf(*next.tree)->taskAtIndex(0));
    QCOMPARE(next.offer.seconds, offered);
    QCOMPARE(next.offer.until, started.addMSecs(qint64(offered * 1000)));
    QVERIFY(!next.offer.afterRestart);
    // Asked, not yet answered: still there for the next start.
    QVERIFY(QFile::exists(journalPath()));
}

void TestTimerJournal::offersOnlyWhatNoSaveHolds_data()
{
    // Steps: "t N" times N seconds; "s" saves; "f" a save that fails; "w" a save that wrote the file and "i" one
    // that did not, the process ending inside both; "x" stops; "g" starts again; "r N" times task N from the next
    // tick on; "a" asks for a save that "W" writes and "A" answers later (saved if "W" wrote it, else not). The process
    // ends after the last step. Then: what is offered for which task, and the time the file holds for each of the two
    // tasks (beyond their first times).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<VLTimerJournal::Left>("left");
    QTest::addColumn<int>("task");
    QTest::addColumn<double>("offered");
    QTest::addColumn<double>("planningInFile");
    QTest::addColumn<double>("callsInFile");
    using L = VLTimerJournal::Left;

    QTest::newRow("saved at 15 s") << u"t 15;s;t 12"_qs << L::Offered << 0 << 10.0 << 15.0 << 0.0;
    QTest::newRow("saved at 15 s, then a save that failed")
        << u"t 15;s;t 6;f;t 6"_qs << L::Offered << 0 << 6.0 << 15.0 << 0.0;
    QTest::newRow("the only save failed") << u"t 15;f;t 12"_qs << L::Offered << 0 << 25.0 << 0.0 << 0.0;
    QTest::newRow("ended inside a save that wrote the file")
        << u"t 15;w"_qs << L::NothingToAdd << 0 << 0.0 << 15.0 << 0.0;
    QTest::newRow("ended inside a save before the file") << u"t 15;i"_qs << L::Offered << 0 << 15.0 << 0.0 << 0.0;
    QTest::newRow("stopped, not saved") << u"t 15;x"_qs << L::Offered << 0 << 15.0 << 0.0 << 0.0;
    QTest::newRow("stopped and saved") << u"t 15;x;s"_qs << L::None << 0 << 0.0 << 15.0 << 0.0;
    QTest::newRow("stopped, ended inside the save that wrote the file")
        << u"t 15;x;w"_qs << L::NothingToAdd << 0 << 0.0 << 15.0 << 0.0;
    QTest::newRow("stopped, a failed save, then saved") << u"t 15;x;f;s"_qs << L::None << 0 << 0.0 << 15.0 << 0.0;
    QTest::newRow("started again: the first run is saved first")
        << u"t 15;x;g;t 12"_qs << L::Offered << 0 << 10.0 << 15.0 << 0.0;
    QTest::newRow("another task: the run so far is saved first")
        << u"t 15;r 1;t 12"_qs << L::Offered << 1 << 10.0 << 15.0 << 1.0;
    QTest::newRow("a save written, not yet answered, when a later one is asked")
        << u"t 15;a;t 6;a;W;t 6"_qs << L::Offered << 0 << 6.0 << 15.0 << 0.0;
    QTest::newRow("a save answered unwritten after a later one was asked and written")
        << u"t 15;a;t 5;a;A;W;t 10"_qs << L::Offered << 0 << 10.0 << 20.0 << 0.0;
    QTest::newRow("stopped while a save runs: its answer leaves the stop's time to the stop's save")
        << u"t 15;a;t 5;x;a;W;A"_qs << L::Offered << 0 << 5.0 << 15.0 << 0.0;
    QTest::newRow("stopped while a save runs, both saves answered")
        << u"t 15;a;t 5;x;a;W;A;W;A"_qs << L::None << 0 << 0.0 << 20.0 << 0.0;
}

void TestTimerJournal::offersOnlyWhatNoSaveHolds()
{
    QFETCH(QString, steps);
    QByteArray file;
    {
        Session session(*m_env, m_folder);
        session.start(0);
        for (const QString& step : steps.split(u';')) {
            const QStringList parts = step.split(u' ');
            const double value = parts.size() > 1 ? parts[1].toDouble() : 0.0;
            switch (parts[0].at(0).unicode()) {
            case 't':
                session.tick(value);
                break;
            case 's':
                session.save();
                break;
            case 'f':
                session.save(false);
                break;
            case 'w':
                session.save(true, false);
                break;
            case 'i':
                session.save(false, false);
                break;
            case 'x':
                session.stop();
                break;
            case 'g':
                session.start(0);
                break;
            case 'r':
                session.acme()->setSelectedTask(int(value));
                break;
            case 'a':
                session.ask();
                break;
            case 'W':
                session.writeAsked();
                break;
            case 'A':
                session.answerAsked();
                break;
            default:
                QFAIL("unknown step");
            }
        }
        file = session.file();
    }
    NextStart next(file, m_folder);
    QFETCH(VLTimerJournal::Left, left);
    QFETCH(int, task);
    QFETCH(double, offered);
    QFETCH(double, planningInFile);
    QFETCH(double, callsInFile);
    VLJob* acme = acmeOf(*next.tree);
    QCOMPARE(acme->taskAtIndex(0)->time(), kPlanning + planningInFile);
    QCOMPARE(acme->taskAtIndex(1)->time(), kCalls + callsInFile);
    QCOMPARE(next.read(), left);
    QCOMPARE(QFile::exists(journalPath()), left == VLTimerJournal::Left::Offered);
    if (left == VLTimerJournal::Left::Offered) {
        QCOMPARE(next.offer.task, acme->taskAtIndex(task));
        QCOMPARE(next.offer.seconds, offered);
    }
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
}

void TestTimerJournal::findsTheTaskInAChangedTree_data()
{
    // How the tree the next start reads differs from the one timed; whether a save came before the end.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("savedFirst");
    QTest::addColumn<bool>("found");

    QTest::newRow("as it was") << u""_qs << false << true;
    QTest::newRow("the job moved to the top") << u"move job"_qs << true << true;
    QTest::newRow("the tasks in another order") << u"swap tasks"_qs << true << true;
    QTest::newRow("the task renamed") << u"rename task"_qs << false << false;
    QTest::newRow("the task deleted") << u"delete task"_qs << false << false;
    QTest::newRow("the job deleted") << u"delete job"_qs << false << false;
    QTest::newRow("moved, with a copy beside it") << u"move job;copy job"_qs << true << false;
    // Saved since, yet the file holds a time no save of the run wrote: some other process wrote it.
    QTest::newRow("another time after a save") << u"set time"_qs << true << false;
    // Only the start is known: an edit the file does not hold yet changes nothing of what was timed.
    QTest::newRow("another time, no save since the start") << u"set time"_qs << false << true;
}

void TestTimerJournal::findsTheTaskInAChangedTree()
{
    QFETCH(QString, change);
    QFETCH(bool, savedFirst);
    QFETCH(bool, found);
    QByteArray file;
    {
        Session session(*m_env, m_folder);
        session.start(0);
        session.tick(5);
        if (savedFirst) {
            session.save();
        }
        session.tick(20);
        file = session.file();
    }
    NextStart next(file, m_folder);
    VLJobGroup& root = *next.tree;
    VLJob* acme = acmeOf(root);
    VLTask* planning = acme->taskAtIndex(0);
    for (const QString& step : change.split(u';', Qt::SkipEmptyParts)) {
        if (step == u"move job") {
            root.insertChild(acme->removeFromParent(), 0);
        } else if (step == u"copy job") {
            root.insertChild(acme->copy(), 1);
            // The copy's times are whole seconds; the fingerprint is to find two equal tasks all the same.
            root.childAtIndex(1)->asJob()->taskAtIndex(0)->setSeconds(planning->time());
        } else if (step == u"swap tasks") {
            QVERIFY(acme->reorderTasks({1, 0}));
        } else if (step == u"rename task") {
            planning->VL_SET_TASK_DESCRIPTION(u"Planning 2"_qs);
        } else if (step == u"delete task") {
            acme->removeTasks({0});
        } else if (step == u"delete job") {
            acme->removeFromParent();
        } else if (step == u"set time") {
            planning->setSeconds(7.0);
        }
    }
    if (!found) {
        QCOMPARE(next.read(), VLTimerJournal::Left::Mismatch);
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log[0].contains(u"Acme – Planning"_qs));
        QVERIFY(!QFile::exists(journalPath()));
        return;
    }
    QCOMPARE(next.read(), VLTimerJournal::Left::Offered);
    QCOMPARE(next.offer.task, planning);
    QCOMPARE(next.offer.job, acme);
    QCOMPARE(next.offer.seconds, 20.0);
    QVERIFY(m_log.isEmpty());
}

void TestTimerJournal::afterARestartTheWallClockMeasures_data()
{
    // The wall clock is set by `step` seconds in the middle of 25 s of timing (20 s of them written).
    QTest::addColumn<QString>("bootAtNextStart");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("offered");
    QTest::addColumn<bool>("afterRestart");

    QTest::newRow("same boot, clock set forward") << u"boot-1"_qs << 3600.0 << 20.0 << false;
    QTest::newRow("same boot, clock set back") << u"boot-1"_qs << -600.0 << 20.0 << false;
    QTest::newRow("restarted") << u"boot-2"_qs << 0.0 << 20.0 << true;
    QTest::newRow("restarted, clock set back 5 s") << u"boot-2"_qs << -5.0 << 15.0 << true;
    // Never more than the boot-time clock measured in the boot that timed it.
    QTest::newRow("restarted, clock set forward") << u"boot-2"_qs << 3600.0 << 20.0 << true;
    QTest::newRow("restarted, clock set back a minute") << u"boot-2"_qs << -60.0 << 0.0 << true;
    QTest::newRow("no boot id to compare") << QString() << 0.0 << 20.0 << true;
}

void TestTimerJournal::afterARestartTheWallClockMeasures()
{
    QFETCH(QString, bootAtNextStart);
    QFETCH(double, step);
    QFETCH(double, offered);
    QFETCH(bool, afterRestart);
    QByteArray file;
    {
        Session session(*m_env, m_folder);
        session.start(0);
        session.tick(12);
        m_env->clock().stepWallClock(step);
        session.tick(13);
        file = session.file();
    }
    // The computer restarts: the boot-time clock begins anew.
    m_env->clock() = VLManualClock(m_env->clock().currentDateTime().addSecs(120));
    NextStart next(file, m_folder, bootAtNextStart);
    if (offered == 0.0) {
        QCOMPARE(next.read(), VLTimerJournal::Left::NothingToAdd);
        return;
    }
    QCOMPARE(next.read(), VLTimerJournal::Left::Offered);
    QCOMPARE(next.offer.seconds, offered);
    QCOMPARE(next.offer.afterRestart, afterRestart);
}

void TestTimerJournal::anAnsweredOfferIsNeverMadeTwice()
{
    QByteArray file;
    {
        Session session(*m_env, m_folder);
        session.start(1);
        session.tick(25);
        file = session.file();
    }
    // Accepted, and the process ends before its save: offered again, as nothing reached the file.
    {
        NextStart next(file, m_folder);
        QCOMPARE(next.read(), VLTimerJournal::Left::Offered);
        next.journal.acceptOffer(next.offer);
        next.offer.task->addSecondsToTime(next.offer.seconds);
    }
    NextStart next(file, m_folder);
    QCOMPARE(next.read(), VLTimerJournal::Left::Offered);
    QCOMPARE(next.offer.seconds, 20.0);
    next.journal.acceptOffer(next.offer);
    next.offer.task->addSecondsToTime(next.offer.seconds);
    // The save wrote the file, and the process ended before it removed the journal: nothing more is offered.
    next.journal.willSave();
    const QByteArray saved = VLTreeArchiver::archivedDataWithRootObject(*next.tree);
    QCOMPARE(acmeOf(*decoded(saved))->taskAtIndex(1)->time(), kCalls + 20.0);
    {
        NextStart after(saved, m_folder);
        QCOMPARE(after.read(), VLTimerJournal::Left::NothingToAdd);
        QVERIFY(!QFile::exists(journalPath()));
    }
    // Discarded: removed at once.
    {
        Session session(*m_env, m_folder);
        session.start(0);
        session.tick(12);
        file = session.file();
    }
    NextStart discarded(file, m_folder);
    QCOMPARE(discarded.read(), VLTimerJournal::Left::Offered);
    discarded.journal.discardLeftJournal();
    QVERIFY(!QFile::exists(journalPath()));
    // Accepted and saved: the save removes it.
    {
        Session session(*m_env, m_folder);
        session.start(0);
        session.tick(12);
        file = session.file();
    }
    NextStart accepted(file, m_folder);
    QCOMPARE(accepted.read(), VLTimerJournal::Left::Offered);
    accepted.journal.acceptOffer(accepted.offer);
    accepted.offer.task->addSecondsToTime(accepted.offer.seconds);
    accepted.journal.willSave();
    accepted.journal.didSave(true);
    QVERIFY(!QFile::exists(journalPath()));
    QVERIFY(m_log.isEmpty());
}

void TestTimerJournal::unreadableJournalsAndLeftoversAreRemoved()
{
    const QByteArray file = VLTreeArchiver::archivedDataWithRootObject(*sampleTree());
    for (const QByteArray& content : {QByteArray("not a journal"), QByteArray("{\"format\":2}"), QByteArray(),
                                      QByteArray("{\"format\":1,\"jobPath\":[-1]}")}) {
        m_log.clear();
        QFile journal(journalPath());
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(content);
        journal.close();
        NextStart next(file, m_folder);
        QCOMPARE(next.read(), VLTimerJournal::Left::Unreadable);
        QVERIFY(!QFile::exists(journalPath()));
        QCOMPARE(m_log.size(), 1);
    }
    // What a write cut short by a kill leaves, and a name of the user's that only looks alike.
    for (const QString& name : {u"jobData.twk.timer.AbCdEf"_qs, u"jobData.twk.timer.copy"_qs}) {
        QFile leftover(m_folder + u'/' + name);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
    }
    NextStart next(file, m_folder);
    QCOMPARE(next.read(), VLTimerJournal::Left::None);
    QCOMPARE(QDir(m_folder).entryList({u"jobData.twk.timer*"_qs}, QDir::Files),
             QStringList{u"jobData.twk.timer.copy"_qs});
}

QTEST_GUILESS_MAIN(TestTimerJournal)
#include "tst_timerjournal.moc"
