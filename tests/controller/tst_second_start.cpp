#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include "VLXvfb.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {
// The visible windows of a process on the test's own X server, where the alerts are answered as a user does, with
// the keyboard.
QSet<QString> windowsOf(const VLXvfb& x, qint64 pid)
{
    const QString ids = x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, QString::number(pid)});
    const QStringList list = ids.split(u'\n', Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

bool serviceRegistered(const QString& name = u"app.tarnwick.Tarnwick"_qs)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

// Answers the next window `pid` shows beside `known` with Return (its default button), and waits until it is gone.
void answerNextWindow(const VLXvfb& x, qint64 pid, const QSet<QString>& known)
{
    QSet<QString> shown;
    QTRY_VERIFY_WITH_TIMEOUT(!(shown = windowsOf(x, pid) - known).isEmpty(), 30000);
    const QString id = *shown.begin();
    x.xdotool({u"windowfocus"_qs, u"--sync"_qs, id});
    x.xdotool({u"key"_qs, u"Return"_qs});
    QTRY_VERIFY_WITH_TIMEOUT(!windowsOf(x, pid).contains(id), 30000);
}

QStringList topLevelNames(const QString& dataFile)
{
    QFile file(dataFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {u"(no file)"_qs};
    }
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    QStringList names;
    if (result.root && result.root->asGroup()) {
        for (const auto& child : result.root->asGroup()->childItems()) {
            names.append(child->displayName());
        }
    }
    return names;
}
} // namespace

// Opening archives from the desktop, with the real program: on the command line of the first start, and handed
// over by a second start on the session bus (a private one, which this test runs on).
class TestSecondStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openedArchives_data();
    void openedArchives();
    void fileReachesTheOtherBuildThatHoldsTheData();

private:
    QProcessEnvironment environmentFor(const VLTestEnvironment& env) const;

    VLXvfb m_x;
};

void TestSecondStart::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    if (QStandardPaths::findExecutable(u"Xvfb"_qs).isEmpty() ||
        QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty()) {
        QSKIP("needs Xvfb and xdotool");
    }
    QVERIFY2(m_x.start({}, u"1024x768x24"_qs), qPrintable(m_x.error()));
}

void TestSecondStart::openedArchives_data()
{
    QTest::addColumn<bool>("secondStart");
    QTest::addColumn<QString>("file");
    // Enter answers each alert with its default button: "OK" to the question, "OK" to a reading error.
    QTest::addColumn<int>("alerts");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("second start, archive") << true << u"Acme.twk"_qs << 1 << QStringList{u"Acme"_qs};
    QTest::newRow("second start, missing file") << true << u"missing.twk"_qs << 2 << QStringList{};
    QTest::newRow("second start, directory") << true << u"folder.twk"_qs << 2 << QStringList{};
    QTest::newRow("second start, not an archive") << true << u"notes.twk"_qs << 2 << QStringList{};
    QTest::newRow("command line, archive") << false << u"Acme.twk"_qs << 1 << QStringList{u"Acme"_qs};
}

void TestSecondStart::openedArchives()
{
    QFETCH(bool, secondStart);
    QFETCH(QString, file);
    QFETCH(int, alerts);
    QFETCH(QStringList, expected);
    QVERIFY(!serviceRegistered());

    VLTestEnvironment env;
    const QString folder = env.dataHome() + u"/in"_qs;
    QVERIFY(QDir().mkpath(folder + u"/folder.twk"_qs));
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        VLTestTrees::addTask(*VLTestTrees::addJob(*root, u"Acme"_qs), 90, u"Planning"_qs);
        QFile archive(folder + u"/Acme.twk"_qs);
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write(VLTreeArchiver::archivedDataWithRootObject(*root->childAtIndex(0)));
        QFile notes(folder + u"/notes.twk"_qs);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a job archive");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_qs, env.dataHome());
    environment.insert(u"XDG_CONFIG_HOME"_qs, env.configHome());
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
    environment.insert(u"DISPLAY"_qs, m_x.display());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(folder);
    first.start(QStringLiteral(TARNWICK_BINARY), secondStart ? QStringList{} : QStringList{file});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(serviceRegistered(), 30000);
    QSet<QString> mainWindows;
    QTRY_VERIFY_WITH_TIMEOUT(!(mainWindows = windowsOf(m_x, first.processId())).isEmpty(), 30000);
    if (!secondStart) {
        // The question may already be up: the main window is the first window the program showed.
        mainWindows = {
            *std::min_element(mainWindows.begin(), mainWindows.end(),
                              [](const QString& a, const QString& b) { return a.toULongLong() < b.toULongLong(); })};
    }

    if (secondStart) {
        QProcess second;
        second.setProcessEnvironment(environment);
        // A relative name is taken from the second start's own folder.
        second.setWorkingDirectory(folder);
        QElapsedTimer elapsed;
        elapsed.start();
        second.start(QStringLiteral(TARNWICK_BINARY), {file});
        QVERIFY(second.waitForFinished(15000));
        qInfo("second start handed over and exited in %lld ms", qlonglong(elapsed.elapsed()));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It never touched the data folder: the first one's lock is the only one there.
        QVERIFY(first.state() == QProcess::Running);
    }

    for (int i = 0; i < alerts; ++i) {
        QSet<QString> alert;
        QTRY_VERIFY_WITH_TIMEOUT(!(alert = windowsOf(m_x, first.processId()) - mainWindows).isEmpty(), 30000);
        const QString id = *alert.begin();
        m_x.xdotool({u"windowfocus"_qs, u"--sync"_qs, id});
        m_x.xdotool({u"key"_qs, u"Return"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(!windowsOf(m_x, first.processId()).contains(id), 30000);
    }

    // The orderly quit of a logout saves what the first one shows.
    QTest::qWait(200);
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(topLevelNames(env.applicationFolder() + u"/jobData.twk"_qs), expected);
    QTRY_VERIFY_WITH_TIMEOUT(!serviceRegistered(), 10000);
}

QProcessEnvironment TestSecondStart::environmentFor(const VLTestEnvironment& env) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_qs, env.dataHome());
    environment.insert(u"XDG_CONFIG_HOME"_qs, env.configHome());
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
    environment.insert(u"DISPLAY"_qs, m_x.display());
    return environment;
}

// The second build holds the data; the first is started beside it, once without a file (it refuses) and once with
// one while that refusal is still on the screen: the file reaches the process that holds the data, never the one that
// refuses, and the refusing one ends at once on a terminate, since it holds nothing.
void TestSecondStart::fileReachesTheOtherBuildThatHoldsTheData()
{
    const QString classicName = u"app.tarnwick.TarnwickClassic"_qs;
    QVERIFY(!serviceRegistered() && !serviceRegistered(classicName));
    VLTestEnvironment env;
    const QString folder = env.dataHome() + u"/in"_qs;
    QVERIFY(QDir().mkpath(folder));
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        VLTestTrees::addTask(*VLTestTrees::addJob(*root, u"Website"_qs), 90, u"Layout"_qs);
        QFile archive(folder + u"/Website.twk"_qs);
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write(VLTreeArchiver::archivedDataWithRootObject(*root->childAtIndex(0)));
    }
    const QProcessEnvironment environment = environmentFor(env);

    QProcess classic;
    classic.setProcessEnvironment(environment);
    classic.start(QStringLiteral(TARNWICK_CLASSIC_BINARY), {});
    QVERIFY(classic.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(serviceRegistered(classicName), 30000);
    QSet<QString> classicWindows;
    QTRY_VERIFY_WITH_TIMEOUT(!(classicWindows = windowsOf(m_x, classic.processId())).isEmpty(), 30000);

    QProcess refusing;
    refusing.setProcessEnvironment(environment);
    refusing.start(QStringLiteral(TARNWICK_BINARY), {});
    QVERIFY(refusing.waitForStarted());
    // "Tarnwick Is Already Running" is up; the refusing process never answers under its build's name.
    QTRY_VERIFY_WITH_TIMEOUT(!windowsOf(m_x, refusing.processId()).isEmpty(), 30000);
    QVERIFY(!serviceRegistered());

    QProcess withFile;
    withFile.setProcessEnvironment(environment);
    withFile.setWorkingDirectory(folder);
    withFile.start(QStringLiteral(TARNWICK_BINARY), {u"Website.twk"_qs});
    QVERIFY(withFile.waitForFinished(15000));
    QCOMPARE(withFile.exitCode(), 0);
    // The process that holds the data asks whether to import it.
    answerNextWindow(m_x, classic.processId(), classicWindows);
    if (QTest::currentTestFailed()) {
        return;
    }

    ::kill(pid_t(refusing.processId()), SIGTERM);
    QVERIFY2(refusing.waitForFinished(5000), "the refusing process waited for a click");
    QCOMPARE(refusing.exitCode(), 1);

    QTest::qWait(200);
    ::kill(pid_t(classic.processId()), SIGTERM);
    QVERIFY(classic.waitForFinished(30000));
    QCOMPARE(classic.exitCode(), 0);
    QCOMPARE(topLevelNames(env.applicationFolder() + u"/jobData.twk"_qs), QStringList{u"Website"_qs});
    QTRY_VERIFY_WITH_TIMEOUT(!serviceRegistered(classicName), 10000);
}

QTEST_GUILESS_MAIN(TestSecondStart)
#include "tst_second_start.moc"
