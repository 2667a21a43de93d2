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

// The real program killed with SIGKILL at random moments while its timer runs, under an X server of the test's own:
// at each next start, the time offered is what the timer had timed up to the journal's last write, and nothing is
// offered twice, whatever moment the kill hit (while timing, while the question is open, just after it was answered).
//
// TARNWICK_TIMER_KILLS sets the number of kills (3 by default, at fixed moments; about a minute);
// TARNWICK_TIMER_KILLS_SEED the seed.
class TestTimerKills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedWhileTiming();

private:
    VLXvfb m_x;
};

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

// Delays after which the default run kills: before the first journal write, and after one and two.
constexpr int kFixedDelaysMs[] = {3000, 12500, 23500};
} // namespace

void TestTimerKills::initTestCase()
{
    if (QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty() ||
        QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty()) {
        QSKIP("needs Xvfb and xdotool");
    }
    QVERIFY2(m_x.start({}, u"1024x768x24"_qs), qPrintable(m_x.error()));
}

void TestTimerKills::killedWhileTiming()
{
    const int runs = qEnvironmentVariableIsSet("TARNWICK_TIMER_KILLS")
                         ? qEnvironmentVariableIntValue("TARNWICK_TIMER_KILLS")
                         : int(std::size(kFixedDelaysMs));
    const bool fixed = !qEnvironmentVariableIsSet("TARNWICK_TIMER_KILLS");
    const quint32 seed = qEnvironmentVariableIsSet("TARNWICK_TIMER_KILLS_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TARNWICK_TIMER_KILLS_SEED"))
                             : quint32(QDateTime::currentMSecsSinceEpoch());
    qInfo("runs %d, seed %u", runs, seed);
    QRandomGenerator random(seed);

    VLTestEnvironment env;
    const QString folder = env.applicationFolder();
    const QString data = folder + u"/jobData.twk"_qs;
    const QString journal = folder + u"/jobData.twk.timer"_qs;
    QVERIFY(QDir().mkpath(folder));
    {
        // One job with one task: the first row is selected at start, and Ctrl+T times its task.
        auto root = std::make_unique<VLJobGroup>(-1);
        VLTestTrees::addTask(*VLTestTrees::addJob(*root, u"Acme"_qs), 100.0, u"Planning"_qs);
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(VLTreeArchiver::archivedDataWithRootObject(*root));
    }
    QProcessEnvironment environment = env.programEnvironment(u"xcb"_qs);
    environment.insert(u"DISPLAY"_qs, m_x.display());
    environment.insert(u"QT_LOGGING_RULES"_qs, u"tarnwick.warning=false"_qs);

    // What the next start is to offer (seconds; 0 for nothing), and the task's time in the file.
    double expected = 0.0;
    double inFile = 100.0;
    int kills = 0;
    int questions = 0;
    int added = 0;
    double worst = 0.0;
    // The time an answer put in the file, against what the journal's last write said.
    const auto checkAdded = [&](double now) {
        const double deviation = std::abs(now - inFile - expected);
        worst = std::max(worst, deviation);
        inFile = now;
        expected = 0.0;
        ++added;
        return deviation <= 1.0;
    };
    // One start more than kills: the last one only answers.
    for (int run = 0; run <= runs; ++run) {
        QProcess tarnwick;
        tarnwick.setProcessEnvironment(environment);
        tarnwick.start(QStringLiteral(TARNWICK_BINARY), {});
        QVERIFY(tarnwick.waitForStarted());
        const QString pid = QString::number(tarnwick.processId());
        const auto kill = [&] {
            ::kill(pid_t(tarnwick.processId()), SIGKILL);
            QVERIFY(tarnwick.waitForFinished(10000));
            ++kills;
        };
        QString window;
        const auto firstWindow = [&] {
            return waitFor(
                [&] {
                    window = m_x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, pid}).section(u'\n', 0, 0);
                    return !window.isEmpty();
                },
                30000);
        };
        // The question comes before the main window; the main window is the large one.
        QVERIFY2(firstWindow(), "no window");
        QTest::qSleep(300);
        const QString geometry = m_x.xdotool({u"getwindowgeometry"_qs, window});
        const int width = QRegularExpression(u"Geometry: (\\d+)x"_qs).match(geometry).captured(1).toInt();
        const bool question = width > 0 && width < 700;
        QVERIFY2(question == (expected > 0.0),
                 qPrintable(u"start %1: question %2, expected %3 s"_qs.arg(run).arg(question).arg(expected)));
        if (question) {
            ++questions;
            if (!fixed && run < runs && random.bounded(10) == 0) {
                // Killed while the question is open: the same offer next time.
                kill();
                continue;
            }
            const bool add = fixed || random.bounded(10) < 7;
            m_x.xdotool({u"windowfocus"_qs, u"--sync"_qs, window});
            m_x.xdotool({u"key"_qs, add ? u"Return"_qs : u"Escape"_qs});
            if (!fixed && run < runs && random.bounded(8) == 0) {
                // Killed just after the answer: either the answer reached the files or it is asked again.
                QTest::qSleep(int(random.bounded(60)));
                kill();
                const double now = taskTime(data);
                if (now != inFile) {
                    QVERIFY2(add && checkAdded(now), qPrintable(u"start %1: %2 s added"_qs.arg(run).arg(now - inFile)));
                } else if (!QFile::exists(journal)) {
                    expected = 0.0;
                }
                continue;
            }
            if (add) {
                QVERIFY2(waitFor([&] { return !QFile::exists(journal) && taskTime(data) != inFile; }, 15000),
                         qPrintable(u"start %1: the time was not added"_qs.arg(run)));
                const double now = taskTime(data);
                QVERIFY2(checkAdded(now),
                         qPrintable(
                             u"start %1: %2 s added for the %3 s written"_qs.arg(run).arg(now - inFile).arg(expected)));
            } else {
                QVERIFY2(waitFor([&] { return !QFile::exists(journal); }, 15000), "the journal was not removed");
                QCOMPARE(taskTime(data), inFile);
                expected = 0.0;
            }
            QVERIFY2(firstWindow(), "no main window after the question");
            QTest::qSleep(300);
        }
        // Nothing left behind that a later start could offer again.
        QVERIFY2(waitFor([&] { return !QFile::exists(journal); }, 5000), "a journal outlived its start");
        if (run == runs) {
            tarnwick.terminate();
            QVERIFY(tarnwick.waitForFinished(30000));
            break;
        }

        m_x.xdotool({u"windowfocus"_qs, u"--sync"_qs, window});
        m_x.xdotool({u"key"_qs, u"ctrl+t"_qs});
        QVERIFY2(waitFor([&] { return QFile::exists(journal); }, 10000), "the timer did not start");
        const double started = modified(journal);
        const int delay = fixed ? kFixedDelaysMs[run % std::size(kFixedDelaysMs)] : int(random.bounded(36000));
        QTest::qSleep(delay);
        kill();
        // The time up to the journal's last write, by the file's own clock (the wall clock, which runs with the
        // boot-time clock the program counts on to well within a second).
        const double measured = modified(journal) - started;
        QCOMPARE(taskTime(data), inFile);
        expected = measured >= 1.0 ? measured : 0.0;
    }
    qInfo("%d kills, %d questions, %d answered by adding; at most %.3f s from the last write", kills, questions, added,
          worst);
    // No temporary file of an interrupted write is left behind.
    const QStringList left = QDir(folder).entryList({u"jobData.twk.timer.*"_qs, u"jobData.twk.??????"_qs}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_qs)));
}

QTEST_GUILESS_MAIN(TestTimerKills)
#include "tst_timer_kills.moc"
