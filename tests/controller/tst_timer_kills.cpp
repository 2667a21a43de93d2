#include "VLJob.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"
#include "VLXvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {
// Seconds since 1970 of the file's last change, to the nanosecond; 0 when it is not there.
double modified(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return 0.0;
    }
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// The time of the one task the file holds, or -1.
double taskTime(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    if (!result || !result.root->asGroup() || result.root->asGroup()->numberOfChildren() != 1) {
        return -1.0;
    }
    const VLJob* job = result.root->asGroup()->childAtIndex(0)->asJob();
    return job && job->taskCount() == 1 ? job->taskAtIndex(0)->time() : -1.0;
}

// Waits up to `ms` for `condition`, checking every 20 ms.
template <typename Condition> bool waitFor(Condition condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QTest::qSleep(20);
    }
    return true;
}

// Where each thread of a process waits, for a report of a start that hangs.
QString whereItWaits(qint64 pid)
{
    QString text;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks.filePath(task + QStringLiteral("/wchan")));
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (wchan.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly)) {
            text += QStringLiteral("%1 %2: %3\n")
                        .arg(task, QString::fromLatin1(comm.readAll().trimmed()), QString::fromLatin1(wchan.readAll()));
        }
    }
    return text;
}

// The moments at which the default run kills: before the first journal write, and after one and two.
constexpr int kFixedDelaysMs[] = {3000, 12500, 23500};
} // namespace

// The real program killed with SIGKILL at random moments while its timer runs, under an X server of the test's own:
// at each next start, the time offered is what the timer had timed up to the journal's last write (within a
// second), and nothing is offered twice, whatever moment the kill hit (while timing, while the question is open, just
// after it was answered). One row per kill; the state of the files carries from row to row.
//
// TARNWICK_TIMER_KILLS sets the number of kills at random moments (by default three at fixed ones, about a minute);
// TARNWICK_TIMER_KILLS_SEED the seed.
class TestTimerKills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void killedWhileTiming_data();
    void killedWhileTiming();

private:
    bool firstWindow(const QProcess& tarnwick, QString* window, int ms);
    bool addedAsWritten(double now);

    VLXvfb m_x;
    std::unique_ptr<VLTestEnvironment> m_env;
    QProcessEnvironment m_environment;
    QString m_data;
    QString m_journal;
    bool m_random = false;
    QRandomGenerator m_generator;
    // What the next start is to offer (seconds; 0 for nothing), and the task's time in the file.
    double m_expected = 0.0;
    double m_inFile = 100.0;
    int m_questions = 0;
    int m_added = 0;
    double m_worst = 0.0;
    double m_slowestStart = 0.0;
    int m_refusedConnections = 0;
    int m_killsWhileTiming = 0;
    int m_killsAtTheQuestion = 0;
    int m_killsAfterTheAnswer = 0;
};

void TestTimerKills::initTestCase()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty() ||
        QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty()) {
        QSKIP("needs Xvfb and xdotool");
    }
    QVERIFY2(m_x.start({}, u"1024x768x24"_qs), qPrintable(m_x.error()));
    m_random = qEnvironmentVariableIsSet("TARNWICK_TIMER_KILLS");
    const quint32 seed = qEnvironmentVariableIsSet("TARNWICK_TIMER_KILLS_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TARNWICK_TIMER_KILLS_SEED"))
                             : quint32(QDateTime::currentMSecsSinceEpoch());
    m_generator.seed(seed);
    qInfo("seed %u", seed);

    m_env = std::make_unique<VLTestEnvironment>();
    const QString folder = m_env->applicationFolder();
    m_data = folder + u"/jobData.twk"_qs;
    m_journal = folder + u"/jobData.twk.timer"_qs;
    QVERIFY(QDir().mkpath(folder));
    // One job with one task: the first row is selected at start, and Ctrl+T times its task.
    auto root = std::make_unique<VLJobGroup>(-1);
    VLTestTrees::addTask(*VLTestTrees::addJob(*root, u"Acme"_qs), m_inFile, u"Planning"_qs);
    QFile file(m_data);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(VLTreeArchiver::archivedDataWithRootObject(*root));
    file.close();
    m_environment = m_env->programEnvironment(u"xcb"_qs);
    m_environment.insert(u"DISPLAY"_qs, m_x.display());
    m_environment.insert(u"QT_LOGGING_RULES"_qs, u"tarnwick.warning=false"_qs);
}

void TestTimerKills::cleanupTestCase()
{
    qInfo("kills: %d while timing, %d while the question was open, %d just after it was answered; %d questions, %d "
          "answered by adding; added at most %.3f s off the last write; slowest start %.1f s; %d connections refused "
          "by the X server",
          m_killsWhileTiming, m_killsAtTheQuestion, m_killsAfterTheAnswer, m_questions, m_added, m_worst,
          m_slowestStart, m_refusedConnections);
    if (m_env) {
        // No temporary file of an interrupted write is left behind.
        const QStringList left = QDir(m_env->applicationFolder())
                                     .entryList({u"jobData.twk.timer.*"_qs, u"jobData.twk.??????"_qs}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_qs)));
    }
    m_env.reset();
}

void TestTimerKills::killedWhileTiming_data()
{
    QTest::addColumn<int>("delayMs"); // how long the timer runs before the kill; -1: the last start, no timing
    const int kills = m_random ? qEnvironmentVariableIntValue("TARNWICK_TIMER_KILLS") : int(std::size(kFixedDelaysMs));
    for (int kill = 0; kill < kills; ++kill) {
        const int delay = m_random ? int(m_generator.bounded(36000)) : kFixedDelaysMs[kill];
        QTest::addRow("kill %d after %.1f s", kill + 1, delay / 1000.0) << delay;
    }
    QTest::newRow("the last start") << -1;
}

bool TestTimerKills::firstWindow(const QProcess& tarnwick, QString* window, int ms)
{
    const QString pid = QString::number(tarnwick.processId());
    const auto look = [&] {
        *window = m_x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, pid}).section(u'\n', 0, 0);
        return !window->isEmpty();
    };
    return ms == 0 ? look() : waitFor(look, ms);
}

bool TestTimerKills::addedAsWritten(double now)
{
    const double deviation = std::abs(now - m_inFile - m_expected);
    m_worst = std::max(m_worst, deviation);
    m_inFile = now;
    m_expected = 0.0;
    ++m_added;
    return deviation <= 1.0;
}

void TestTimerKills::killedWhileTiming()
{
    QFETCH(int, delayMs);
    const bool last = delayMs < 0;
    QProcess tarnwick;
    tarnwick.setProcessEnvironment(m_environment);
    tarnwick.setProcessChannelMode(QProcess::MergedChannels);
    const auto kill = [&] {
        ::kill(pid_t(tarnwick.processId()), SIGKILL);
        QVERIFY(tarnwick.waitForFinished(10000));
    };

    // The question comes before the main window; the main window is the large one.
    QString window;
    QElapsedTimer started;
    for (int attempt = 1;; ++attempt) {
        started.start();
        tarnwick.start(QStringLiteral(TARNWICK_BINARY), {});
        QVERIFY(tarnwick.waitForStarted());
        bool exited = false;
        const bool shown = waitFor(
                               [&] {
                                   exited = tarnwick.waitForFinished(0);
                                   return exited || firstWindow(tarnwick, &window, 0);
                               },
                               60000) &&
                           !exited;
        if (shown) {
            break;
        }
        const QString output = QString::fromLocal8Bit(tarnwick.readAll());
        // The test's own X server, shared by nothing else, has now and then refused a connection on a busy machine:
        // that start never ran, so it is made again.
        if (exited && output.contains(u"could not connect to display"_qs) && attempt < 3) {
            ++m_refusedConnections;
            qInfo("the X server refused the program's connection; started again");
            continue;
        }
        const QString waits = exited ? u"(exited)\n"_qs : whereItWaits(tarnwick.processId());
        if (!exited) {
            kill();
        }
        QFAIL(qPrintable(u"no window within a minute; the program waited in\n%1and wrote\n%2"_qs.arg(waits, output)));
    }
    m_slowestStart = std::max(m_slowestStart, started.elapsed() / 1000.0);
    QTest::qSleep(300);
    const QString geometry = m_x.xdotool({u"getwindowgeometry"_qs, window});
    const int width = QRegularExpression(u"Geometry: (\\d+)x"_qs).match(geometry).captured(1).toInt();
    const bool question = width > 0 && width < 700;
    QVERIFY2(question == (m_expected > 0.0),
             qPrintable(u"question shown: %1, %2 s to offer"_qs.arg(question).arg(m_expected)));
    if (question) {
        ++m_questions;
        if (m_random && !last && m_generator.bounded(10) == 0) {
            qInfo("killed while the question is open");
            ++m_killsAtTheQuestion;
            kill();
            return;
        }
        const bool add = !m_random || m_generator.bounded(10) < 7;
        m_x.xdotool({u"windowfocus"_qs, u"--sync"_qs, window});
        m_x.xdotool({u"key"_qs, add ? u"Return"_qs : u"Escape"_qs});
        if (m_random && !last && m_generator.bounded(8) == 0) {
            // Either the answer reached the files, or it is asked again.
            QTest::qSleep(int(m_generator.bounded(60)));
            ++m_killsAfterTheAnswer;
            kill();
            const double now = taskTime(m_data);
            qInfo("killed just after answering %s: %s", add ? "Add Time" : "Discard",
                  now != m_inFile            ? "added"
                  : QFile::exists(m_journal) ? "to be asked again"
                                             : "discarded");
            if (now != m_inFile) {
                QVERIFY2(add && addedAsWritten(now), qPrintable(u"%1 s added"_qs.arg(now - m_inFile)));
            } else if (!QFile::exists(m_journal)) {
                m_expected = 0.0;
            }
            return;
        }
        if (add) {
            QVERIFY2(waitFor([&] { return !QFile::exists(m_journal) && taskTime(m_data) != m_inFile; }, 15000),
                     "the time was not added");
            const double now = taskTime(m_data);
            const double offered = m_expected;
            QVERIFY2(addedAsWritten(now),
                     qPrintable(u"%1 s added for the %2 s written"_qs.arg(now - m_inFile).arg(offered)));
        } else {
            QVERIFY2(waitFor([&] { return !QFile::exists(m_journal); }, 15000), "the journal was not removed");
            QCOMPARE(taskTime(m_data), m_inFile);
            m_expected = 0.0;
        }
        QVERIFY2(firstWindow(tarnwick, &window, 15000), "no main window after the question");
        QTest::qSleep(300);
    }
    // Nothing is left behind that a later start could offer again.
    QVERIFY2(waitFor([&] { return !QFile::exists(m_journal); }, 5000), "a journal outlived its start");
    if (last) {
        tarnwick.terminate();
        QVERIFY(tarnwick.waitForFinished(30000));
        return;
    }

    m_x.xdotool({u"windowfocus"_qs, u"--sync"_qs, window});
    m_x.xdotool({u"key"_qs, u"ctrl+t"_qs});
    QVERIFY2(waitFor([&] { return QFile::exists(m_journal); }, 10000), "the timer did not start");
    const double timingSince = modified(m_journal);
    QTest::qSleep(delayMs);
    ++m_killsWhileTiming;
    kill();
    // The time up to the journal's last write, by the file's own clock: the wall clock, which runs with the boot-time
    // clock the program counts on to well within a second.
    const double written = modified(m_journal) - timingSince;
    QCOMPARE(taskTime(m_data), m_inFile);
    m_expected = written >= 1.0 ? written : 0.0;
}

int main(int argc, char** argv)
{
    // QtTest's watchdog can miss the end of one row when the next begins at once, and then times the rows together:
    // a long run gets a limit that covers all of it.
    if (qEnvironmentVariableIsSet("TARNWICK_TIMER_KILLS") && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        const qint64 limitMs = (qEnvironmentVariableIntValue("TARNWICK_TIMER_KILLS") + 1) * qint64(120000);
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(limitMs));
    }
    QCoreApplication app(argc, argv);
    TestTimerKills test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_timer_kills.moc"
