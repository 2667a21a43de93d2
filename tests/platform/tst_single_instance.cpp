#include "VLApplicationService.h"
#include "VLDataFolderLock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One instance per data folder, as real processes on the private session bus this test runs on: the start that takes
// the folder's lock serves, later starts hand their files to it and end, and a start that finds the folder held never
// owns the name.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void handOff_data();
    void handOff();
    void simultaneousStartsElectOne();
    void handedToTheHolderOfTheData_data();
    void handedToTheHolderOfTheData();
    void holderWithoutANameRefuses();
    void nameSquattedWhileHoldingTheData();
    void noBus();
    void standardClientsReachIt();
    void objectPathsFollowTheName_data();
    void objectPathsFollowTheName();

private:
    // Starts the probe on the test's data folder; `serve` > 0 makes a first instance wait for that many requests.
    // `options` come before the files (--name, --peer, --wait).
    std::unique_ptr<QProcess>
    startProbe(const QStringList& arguments, int serve = 0, const QString& workingDirectory = QString(),
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               const QStringList& options = {});
    QString dataFolder() const { return m_dir.filePath(u"data"_qs); }
    static bool nameOwned(const QString& name)
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
    }
    // The next line of the probe's output, without its line feed; empty after `timeout` ms.
    static QString readLine(QProcess& probe, int timeout = 10000);

    QTemporaryDir m_dir;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(u"sub"_qs));
    QVERIFY(QDir(m_dir.path()).mkpath(u"data"_qs));
}

std::unique_ptr<QProcess> TestSingleInstance::startProbe(const QStringList& arguments, int serve,
                                                         const QString& workingDirectory,
                                                         const QProcessEnvironment& environment,
                                                         const QStringList& options)
{
    auto probe = std::make_unique<QProcess>();
    probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe->setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty()) {
        probe->setWorkingDirectory(workingDirectory);
    }
    QStringList all{u"--data"_qs, dataFolder()};
    all << options;
    if (serve > 0) {
        all << u"--serve"_qs << QString::number(serve);
    }
    all << arguments;
    probe->start(QStringLiteral(PROBE_BINARY), all);
    return probe;
}

QString TestSingleInstance::readLine(QProcess& probe, int timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!probe.canReadLine()) {
        if (elapsed.hasExpired(timeout) || (probe.state() == QProcess::NotRunning && !probe.waitForReadyRead(0))) {
            if (!probe.canReadLine()) {
                return {};
            }
            break;
        }
        probe.waitForReadyRead(100);
    }
    return QString::fromUtf8(probe.readLine()).chopped(1);
}

void TestSingleInstance::handOff_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the test's folder
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("received");
    QTest::newRow("one file") << QStringList{u"@/Acme.twk"_qs} << QString() << u"open @/Acme.twk"_qs;
    QTest::newRow("several, in order") << QStringList{u"@/b.twk"_qs, u"@/a.twk"_qs} << QString()
                                       << u"open @/b.twk\t@/a.twk"_qs;
    QTest::newRow("relative to the second start's folder")
        << QStringList{u"x.twk"_qs, u"../y.twk"_qs} << u"@/sub"_qs << u"open @/sub/x.twk\t@/y.twk"_qs;
    QTest::newRow("file URI") << QStringList{u"file://@/with%20space.twk"_qs} << QString()
                              << u"open @/with space.twk"_qs;
    QTest::newRow("spaces and letters beyond ASCII")
        << QStringList{u"@/Büro 1 – ½.twk"_qs} << QString() << u"open @/Büro 1 – ½.twk"_qs;
    // The running instance tells the user; the second start has done its part.
    QTest::newRow("missing file") << QStringList{u"@/missing.twk"_qs} << QString() << u"open @/missing.twk"_qs;
    QTest::newRow("no files activates") << QStringList{} << QString() << u"activate"_qs;
    QTest::newRow("colon in a file name") << QStringList{u"notes:1.twk"_qs} << u"@"_qs << u"open @/notes:1.twk"_qs;
    QTest::newRow("remote URI only activates")
        << QStringList{u"https://example.org/a.twk"_qs} << QString() << u"activate"_qs;
}

void TestSingleInstance::handOff()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDirectory);
    QFETCH(QString, received);
    const QString dir = m_dir.path();
    arguments.replaceInStrings(u"@"_qs, dir);
    workingDirectory.replace(u"@"_qs, dir);
    received.replace(u"@"_qs, dir);

    auto first = startProbe({}, 1);
    QCOMPARE(readLine(*first), u"outcome first"_qs);
    QCOMPARE(readLine(*first), u"ready"_qs);

    QElapsedTimer handOffTime;
    handOffTime.start();
    auto second = startProbe(arguments, 0, workingDirectory);
    QCOMPARE(readLine(*second), u"outcome handed-off"_qs);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    qInfo("second start done after %lld ms", qint64(handOffTime.elapsed()));

    QCOMPARE(readLine(*first), received);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);
}

// Starts at the same moment never give two running instances: one serves, every other hands off to it.
void TestSingleInstance::simultaneousStartsElectOne()
{
    constexpr int starts = 6;
    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < starts; ++i) {
        probes.push_back(startProbe({m_dir.filePath(u"job%1.twk"_qs.arg(i))}, starts - 1));
    }
    QProcess* first = nullptr;
    int firstIndex = -1;
    for (int i = 0; i < starts; ++i) {
        const QString outcome = readLine(*probes[size_t(i)]);
        if (outcome == u"outcome first") {
            QVERIFY2(!first, "two instances took the name");
            first = probes[size_t(i)].get();
            firstIndex = i;
        } else {
            QCOMPARE(outcome, u"outcome handed-off"_qs);
            QVERIFY(probes[size_t(i)]->waitForFinished(10000));
            QCOMPARE(probes[size_t(i)]->exitCode(), 0);
        }
    }
    QVERIFY(first);
    QCOMPARE(readLine(*first), u"ready"_qs);
    QSet<QString> expected;
    for (int i = 0; i < starts; ++i) {
        if (i != firstIndex) {
            expected.insert(u"open "_qs + m_dir.filePath(u"job%1.twk"_qs.arg(i)));
        }
    }
    QSet<QString> got;
    for (int i = 0; i < starts - 1; ++i) {
        got.insert(readLine(*first));
    }
    QCOMPARE(got, expected);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);
}

namespace {
const QString firstBuild = u"app.tarnwick.Tarnwick"_qs;
const QString secondBuild = u"app.tarnwick.TarnwickClassic"_qs;
} // namespace

// The two builds share the data folder, each under its own name: a start's files reach the process that holds the
// data, whichever build it is, and never a process that merely owns the start's own name.
void TestSingleInstance::handedToTheHolderOfTheData_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("starter");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("squatter"); // a process without the data owns the starter's name
    QTest::addColumn<QString>("outcome");
    QTest::newRow("other build holds, file") << secondBuild << firstBuild << true << false << u"handed-off"_qs;
    QTest::newRow("first build holds, file, from the second")
        << firstBuild << secondBuild << true << false << u"handed-off"_qs;
    QTest::newRow("other build holds, plain start") << secondBuild << firstBuild << false << false << u"refused"_qs;
    QTest::newRow("same build holds, plain start") << firstBuild << firstBuild << false << false << u"handed-off"_qs;
    QTest::newRow("name squatted, file still reaches the holder")
        << secondBuild << firstBuild << true << true << u"handed-off"_qs;
}

void TestSingleInstance::handedToTheHolderOfTheData()
{
    QFETCH(QString, holder);
    QFETCH(QString, starter);
    QFETCH(bool, withFile);
    QFETCH(bool, squatter);
    QFETCH(QString, outcome);
    const QString peer = holder == firstBuild ? secondBuild : firstBuild;
    auto first = startProbe({}, 1, QString(), QProcessEnvironment::systemEnvironment(),
                            {u"--name"_qs, holder, u"--peer"_qs, peer});
    QCOMPARE(readLine(*first), u"outcome first"_qs);
    QCOMPARE(readLine(*first), u"ready"_qs);
    QDBusConnection squatting = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"squatter"_qs);
    const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"squatter"_qs); });
    if (squatter) {
        QVERIFY(squatting.registerService(starter));
    }

    const QString file = m_dir.filePath(u"Website.twk"_qs);
    const QString starterPeer = starter == firstBuild ? secondBuild : firstBuild;
    auto second =
        startProbe(withFile ? QStringList{file} : QStringList{}, 0, QString(), QProcessEnvironment::systemEnvironment(),
                   {u"--name"_qs, starter, u"--peer"_qs, starterPeer});
    const QString said = readLine(*second);
    QVERIFY2(said.startsWith(u"outcome "_qs + outcome), qPrintable(said));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 0);
    if (outcome == u"refused") {
        // It never took the name its build answers under, so the next start still reaches the holder.
        QVERIFY(!nameOwned(starter));
        auto third = startProbe({file}, 0, QString(), QProcessEnvironment::systemEnvironment(),
                                {u"--name"_qs, starter, u"--peer"_qs, starterPeer});
        QCOMPARE(readLine(*third), u"outcome handed-off"_qs);
        QVERIFY(third->waitForFinished(10000));
    }
    QCOMPARE(readLine(*first), withFile || outcome == u"refused" ? u"open "_qs + file : u"activate"_qs);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);
}

// A holder that takes no requests on this bus (another session's, or one without a bus): the start waits for it a
// moment, then refuses, having owned nothing.
void TestSingleInstance::holderWithoutANameRefuses()
{
    VLDataFolderLock held(dataFolder());
    QVERIFY(held.tryLock());
    QElapsedTimer elapsed;
    elapsed.start();
    auto probe = startProbe({m_dir.filePath(u"Acme.twk"_qs)}, 0, QString(), QProcessEnvironment::systemEnvironment(),
                            {u"--wait"_qs, u"500"_qs});
    const QString outcome = readLine(*probe);
    QVERIFY2(outcome.startsWith(u"outcome refused"_qs), qPrintable(outcome));
    QVERIFY(elapsed.elapsed() >= 500);
    QVERIFY(probe->waitForFinished(10000));
    QVERIFY(!nameOwned(VLApplicationService::defaultServiceName()));
}

// A process that holds the name but not the data (it takes no files): the start that takes the lock runs without
// the name rather than send anything there.
void TestSingleInstance::nameSquattedWhileHoldingTheData()
{
    QDBusConnection squatter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"squatter"_qs);
    QVERIFY(squatter.isConnected());
    QVERIFY(squatter.registerService(VLApplicationService::defaultServiceName()));
    auto probe = startProbe({m_dir.filePath(u"Acme.twk"_qs)});
    const QString outcome = readLine(*probe);
    QVERIFY2(outcome.startsWith(u"outcome unnamed"_qs), qPrintable(outcome));
    QVERIFY(probe->waitForFinished(10000));
    QCOMPARE(probe->exitCode(), 0);
    QDBusConnection::disconnectFromBus(u"squatter"_qs);
}

void TestSingleInstance::noBus()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path=/nonexistent/tarnwick-no-bus"_qs);
    environment.remove(u"DISPLAY"_qs); // no X11 autolaunch of a bus of its own
    auto probe = startProbe({m_dir.filePath(u"Acme.twk"_qs)}, 0, QString(), environment);
    const QString outcome = readLine(*probe);
    // It holds the data and runs, taking no requests.
    QVERIFY2(outcome.startsWith(u"outcome unnamed"_qs), qPrintable(outcome));
    QVERIFY(probe->waitForFinished(10000));
    QCOMPARE(probe->exitCode(), 0);
}

// The interface is the desktop's own: a client that knows nothing of Tarnwick (GLib's gdbus) opens files with it,
// activates it, and is told that there are no actions.
void TestSingleInstance::standardClientsReachIt()
{
    const QString gdbus = QStandardPaths::findExecutable(u"gdbus"_qs);
    if (gdbus.isEmpty()) {
        QFAIL("gdbus is missing (scripts/install-deps installs libglib2.0-bin)");
    }
    auto first = startProbe({}, 2);
    QCOMPARE(readLine(*first), u"outcome first"_qs);
    QCOMPARE(readLine(*first), u"ready"_qs);
    const QStringList call = {u"call"_qs,          u"--session"_qs,
                              u"--dest"_qs,        VLApplicationService::defaultServiceName(),
                              u"--object-path"_qs, u"/app/tarnwick/Tarnwick"_qs,
                              u"--method"_qs};

    QProcess client;
    client.start(gdbus, call + QStringList{u"org.freedesktop.Application.Open"_qs,
                                           u"['file:///tmp/a%20b.twk', 'file:///tmp/c.twk']"_qs, u"{}"_qs});
    QVERIFY(client.waitForFinished(10000));
    QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
    QCOMPARE(readLine(*first), u"open /tmp/a b.twk\t/tmp/c.twk"_qs);

    client.start(
        gdbus, call + QStringList{u"org.freedesktop.Application.ActivateAction"_qs, u"'quit'"_qs, u"[]"_qs, u"{}"_qs});
    QVERIFY(client.waitForFinished(10000));
    QVERIFY(client.exitCode() != 0);
    const QByteArray refusal = client.readAllStandardError();
    QVERIFY2(refusal.contains("NotSupported"), refusal.constData());

    client.start(
        gdbus, call + QStringList{u"org.freedesktop.Application.Activate"_qs, u"{'activation-token': <'token-1'>}"_qs});
    QVERIFY(client.waitForFinished(10000));
    QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
    QCOMPARE(readLine(*first), u"activate"_qs);
    QVERIFY(first->waitForFinished(10000));
}

void TestSingleInstance::objectPathsFollowTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("tarnwick") << u"app.tarnwick.Tarnwick"_qs << u"/app/tarnwick/Tarnwick"_qs;
    QTest::newRow("second build") << u"app.tarnwick.TarnwickClassic"_qs << u"/app/tarnwick/TarnwickClassic"_qs;
    QTest::newRow("dash") << u"org.example.my-app"_qs << u"/org/example/my_app"_qs;
}

void TestSingleInstance::objectPathsFollowTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(VLApplicationService::objectPath(name), path);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
