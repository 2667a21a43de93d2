#include "VLApplicationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One instance per session, as real processes on the private session bus this test runs on: the first start serves,
// later starts hand their files to it and end.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void handOff_data();
    void handOff();
    void simultaneousStartsElectOne();
    void ownerThatDoesNotAnswer();
    void noBus();
    void standardClientsReachIt();
    void objectPathsFollowTheName_data();
    void objectPathsFollowTheName();

private:
    // Starts the probe; `serve` > 0 makes a first instance wait for that many requests.
    std::unique_ptr<QProcess>
    startProbe(const QStringList& arguments, int serve = 0, const QString& workingDirectory = QString(),
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // The next line of the probe's output, without its line feed; empty after `timeout` ms.
    static QString readLine(QProcess& probe, int timeout = 10000);

    QTemporaryDir m_dir;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(u"sub"_qs));
}

std::unique_ptr<QProcess> TestSingleInstance::startProbe(const QStringList& arguments, int serve,
                                                         const QString& workingDirectory,
                                                         const QProcessEnvironment& environment)
{
    auto probe = std::make_unique<QProcess>();
    probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe->setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty()) {
        probe->setWorkingDirectory(workingDirectory);
    }
    QStringList all;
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

// A process that holds the name but does not take files: the start goes on (the data folder's lock decides).
void TestSingleInstance::ownerThatDoesNotAnswer()
{
    QDBusConnection squatter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"squatter"_qs);
    QVERIFY(squatter.isConnected());
    QVERIFY(squatter.registerService(VLApplicationService::defaultServiceName()));
    auto probe = startProbe({m_dir.filePath(u"Acme.twk"_qs)});
    const QString outcome = readLine(*probe);
    QVERIFY2(outcome.startsWith(u"outcome failed"_qs), qPrintable(outcome));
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
    QVERIFY2(outcome.startsWith(u"outcome no-bus"_qs), qPrintable(outcome));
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
