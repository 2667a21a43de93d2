// The desktop services' idle time over D-Bus, against stand-ins for GNOME's idle monitor and the freedesktop screen
// saver on a session bus of the test's own.

#include "VLDBusIdleSource.h"
#include "VLFakeIdleServices.h"
#include "VLLog.h"
#include "VLPrivateSessionBus.h"

#include <QElapsedTimer>
#include <QTest>

using Behaviour = VLFakeIdleServices::Behaviour;
using Service = VLDBusIdleSource::Service;
// The data table stores both enums in typed columns, which needs them known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(Service)

class TestDBusIdleSource : public QObject
{
    Q_OBJECT

public:
    // QTest calls this before it creates the application object. No test function is running yet,
    // so a failure can't be reported here and is kept for initTestCase.
    static void initMain()
    {
        QString error;
        s_busError = VLPrivateSessionBus::start(QStringLiteral(TARNWICK_TEST_BUS_CONFIG), &error) ? QString() : error;
    }

private:
    // Empty when the bus started, otherwise the reason it did not.
    static inline QString s_busError;

    static bool set(VLFakeIdleServices& fakes, Service service, Behaviour behaviour, quint64 milliseconds)
    {
        return service == Service::Mutter ? fakes.setMutter(behaviour, milliseconds)
                                          : fakes.setScreenSaver(behaviour, milliseconds);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(s_busError.isEmpty(), qPrintable(s_busError));
        // Qt connects its shared session bus on first use and keeps it, so the private address had
        // to be in the environment by now.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // Six rows for each service and one for Mutter alone. `answers` tells whether `read` gives a
    // value, `expected` is what idleMilliseconds returns, and `reason` must occur in the text of a
    // failed read.
    void readings_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<quint64>("answer");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<quint64>("expected");
        QTest::addColumn<QString>("reason");

        for (Service service : {Service::Mutter, Service::ScreenSaver}) {
            const char* name = service == Service::Mutter ? "mutter" : "screensaver";
            // Puts the service in front of the row's name, as in "mutter: error", so that the
            // names stay distinct across the loop.
            auto row = [name](const char* what) -> QTestData& {
                return QTest::addRow("%s: %s", name, what);
            };
            row("milliseconds come through")
                << service << Behaviour::Answer << quint64(4200) << true << quint64(4200) << QString();
            // A real answer of 0 must still count as a reading; idleMilliseconds alone could not
            // tell it from a failure, which also gives 0.
            row("just back") << service << Behaviour::Answer << quint64(0) << true << quint64(0) << QString();
            // The failing rows set 4200 as well, so that an expected 0 can't be mistaken for the
            // number the fake was given.
            row("error") << service << Behaviour::Error << quint64(4200) << false << quint64(0)
                         << QStringLiteral("org.freedesktop.DBus.Error.Failed");
            // Nobody owns the name here, so the error comes from the bus and not from the fake.
            row("absent") << service << Behaviour::Absent << quint64(4200) << false << quint64(0)
                          << QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
            row("not a number") << service << Behaviour::WrongType << quint64(4200) << false << quint64(0)
                                << QStringLiteral("not an unsigned number");
            // A hung service: the call is given up after its short timeout, not the bus's 25 seconds.
            row("never replies") << service << Behaviour::NeverReply << quint64(4200) << false << quint64(0)
                                 << QStringLiteral("org.freedesktop.DBus.Error.NoReply");
        }
        // Mutter's answer is 64 bits wide: a week and more of idle time is not cut at 32.
        QTest::addRow("mutter: over 32 bits")
            << Service::Mutter << Behaviour::Answer << quint64(5000000000) << true << quint64(5000000000) << QString();
    }

    void readings()
    {
        QFETCH(Service, service);
        QFETCH(Behaviour, behaviour);
        QFETCH(quint64, answer);
        QFETCH(bool, answers);
        QFETCH(quint64, expected);
        QFETCH(QString, reason);

        // Fresh fakes for each row, so that the call counts checked at the end belong to this row
        // alone.
        VLFakeIdleServices fakes;
        QVERIFY(fakes.isConnected());
        QVERIFY(set(fakes, service, behaviour, answer));
        // The other service answers something else, so that a call to the wrong one shows.
        QVERIFY(
            set(fakes, service == Service::Mutter ? Service::ScreenSaver : Service::Mutter, Behaviour::Answer, 999));

        VLDBusIdleSource source(service);
        QCOMPARE(source.backendName(),
                 service == Service::Mutter ? QStringLiteral("mutter") : QStringLiteral("screensaver"));
        QElapsedTimer waited;
        waited.start();
        QString whyNot;
        const std::optional<quint64> reading = source.read(&whyNot);
        // The limit lies well below the bus's default of 25 seconds, so a read that falls back to
        // that default fails here, while a slow machine still has room.
        QVERIFY2(waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));
        // Checked before the value is used, since dereferencing an empty optional is undefined.
        QCOMPARE(reading.has_value(), answers);
        if (answers) {
            QCOMPARE(*reading, expected);
        } else {
            QVERIFY2(whyNot.contains(reason), qPrintable(whyNot));
        }
        // On failure the source reports 0, the same as a user who is active right now.
        QCOMPARE(source.idleMilliseconds(), expected);
        // The value 999 would betray a wrong call that was used; the count also catches one whose
        // answer was thrown away.
        QCOMPARE(service == Service::Mutter ? fakes.screenSaverCalls() : fakes.mutterCalls(), 0);
    }

    // A service that stops answering and comes back: one log line for each change, none for every failed check
    // (the idle check runs every few seconds).
    void logsChangesOnly()
    {
        QStringList lines;
        VLLog::setSink([&lines](const QString& line) { lines.append(line); });
        VLFakeIdleServices fakes;
        QVERIFY(fakes.setMutter(Behaviour::Answer, 10));
        // The same source is used to the end, because a change can only be seen against its
        // earlier readings.
        VLDBusIdleSource source(Service::Mutter);
        QCOMPARE(source.idleMilliseconds(), quint64(10));
        // A first reading that succeeds is not a change and logs nothing.
        QVERIFY(lines.isEmpty());

        QVERIFY(fakes.setMutter(Behaviour::Error));
        QCOMPARE(source.idleMilliseconds(), quint64(0));
        // The second failure in a row must leave the count of lines at one.
        QCOMPARE(source.idleMilliseconds(), quint64(0));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("mutter")) &&
                     lines.first().contains(QStringLiteral("org.freedesktop.DBus.Error.Failed")),
                 qPrintable(lines.first()));

        QVERIFY(fakes.setMutter(Behaviour::Answer, 20));
        QCOMPARE(source.idleMilliseconds(), quint64(20));
        QCOMPARE(source.idleMilliseconds(), quint64(20));
        // Five readings in all, but two lines: one when the service failed and one when it came
        // back.
        QCOMPARE(lines.size(), 2);
        VLLog::setSink({});
    }
};

QTEST_GUILESS_MAIN(TestDBusIdleSource)
#include "tst_dbusidlesource.moc"
