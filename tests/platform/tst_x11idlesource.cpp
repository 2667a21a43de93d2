// The X11 idle counter for real: an Xvfb server of the test's own, and xdotool moving its pointer.

#include "VLX11IdleSource.h"
#include "VLXvfb.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestX11IdleSource : public QObject
{
    Q_OBJECT

    VLXvfb m_xvfb;

    // Input as a user makes it: xdotool's pointer motion on the test's display, to a new place each time (a move to
    // where the pointer already is may be no input at all). --sync waits until the server has moved the pointer, so
    // the next reading cannot overtake the motion.
    bool moveMouse()
    {
        static int step = 0;
        ++step;
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_xvfb.display());
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(100 + 37 * step % 400),
                       QString::number(80 + 23 * step % 300)});
        return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
               xdotool.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!VLXvfb::available() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("Xvfb or xdotool is not installed (scripts/install-deps installs both)");
        }
        QVERIFY2(m_xvfb.start(), qPrintable(m_xvfb.error()));
    }

    // Nobody touches the server: the reading grows with the time that passes. A pointer motion brings it under a
    // second at the very next reading, and it grows again from there.
    void growsWhileIdleAndDropsAtInput()
    {
        QString whyNot;
        std::unique_ptr<VLX11IdleSource> source = VLX11IdleSource::open(m_xvfb.display(), &whyNot);
        QVERIFY2(source, qPrintable(whyNot));
        QCOMPARE(source->backendName(), QStringLiteral("x11"));

        QVERIFY(moveMouse());
        const quint64 start = source->idleMilliseconds();
        QVERIFY2(start < 1000, qPrintable(QString::number(start)));
        QTest::qWait(2000);
        const quint64 later = source->idleMilliseconds();
        QVERIFY2(later >= start + 1900, qPrintable(QStringLiteral("%1 then %2").arg(start).arg(later)));
        // Real milliseconds: two seconds of waiting are not hours (nor 2^30-nanosecond units).
        QVERIFY2(later < start + 60000, qPrintable(QStringLiteral("%1 then %2").arg(start).arg(later)));

        QVERIFY(moveMouse());
        const quint64 afterInput = source->idleMilliseconds();
        QVERIFY2(afterInput < 1000, qPrintable(QString::number(afterInput)));

        QTest::qWait(1200);
        const quint64 again = source->idleMilliseconds();
        QVERIFY2(again >= afterInput + 1100, qPrintable(QStringLiteral("%1 then %2").arg(afterInput).arg(again)));
        QVERIFY(moveMouse());
        QVERIFY(source->idleMilliseconds() < 1000);
    }

    // A server without the screen-saver extension, one that is not there, and no display at all: no source, and a
    // reason to log, never a crash or an exit of the program.
    void refusesWhatCannotBeRead()
    {
        VLXvfb withoutExtension;
        QVERIFY2(withoutExtension.start({QStringLiteral("-extension"), QStringLiteral("MIT-SCREEN-SAVER")}),
                 qPrintable(withoutExtension.error()));
        QString whyNot;
        QVERIFY(!VLX11IdleSource::open(withoutExtension.display(), &whyNot));
        QVERIFY2(whyNot.contains(QStringLiteral("MIT-SCREEN-SAVER")), qPrintable(whyNot));

        QVERIFY(!VLX11IdleSource::open(QStringLiteral(":59999"), &whyNot));
        QVERIFY2(whyNot.contains(QStringLiteral(":59999")), qPrintable(whyNot));
        QVERIFY(!VLX11IdleSource::open(QString(), &whyNot));
        QVERIFY(!whyNot.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestX11IdleSource)
#include "tst_x11idlesource.moc"
