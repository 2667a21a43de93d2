#include "VLTestEnvironment.h"

#include <QProcess>
#include <QTest>

// The two builds on the same data: a job data file written by either loads in the other with the same tree and task
// texts (compared as text exports), and a rename reaches the file at the commit in the first build, only with the
// next save in the second. Each side is a real program of its build (tarnwick_data_probe and its classic twin).
class TestCrossBuild : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filesMoveBetweenTheBuilds_data();
    void filesMoveBetweenTheBuilds();
    void renameReachesTheFile_data();
    void renameReachesTheFile();

private:
    static QString probe(bool secondBuild)
    {
        return secondBuild ? QStringLiteral(TARNWICK_DATA_PROBE_CLASSIC) : QStringLiteral(TARNWICK_DATA_PROBE);
    }
    static QString run(const VLTestEnvironment& env, bool secondBuild, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(env.programEnvironment());
        process.start(probe(secondBuild), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return QStringLiteral("(probe failed: %1, %2)")
                .arg(process.exitCode())
                .arg(QString::fromUtf8(process.readAllStandardError()));
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

void TestCrossBuild::filesMoveBetweenTheBuilds_data()
{
    QTest::addColumn<bool>("writerIsSecond");
    QTest::addColumn<bool>("readerIsSecond");
    QTest::newRow("first to second") << false << true;
    QTest::newRow("second to first") << true << false;
    QTest::newRow("second to second") << true << true;
}

void TestCrossBuild::filesMoveBetweenTheBuilds()
{
    QFETCH(bool, writerIsSecond);
    QFETCH(bool, readerIsSecond);
    VLTestEnvironment env;
    const QString written = run(env, writerIsSecond, {QStringLiteral("write")});
    QVERIFY2(written.contains(u"Calls – €, ü and \"quotes\""), qPrintable(written));
    QVERIFY(written.contains(u"Planning the release"));
    QVERIFY(written.contains(u"Sketches"));
    QCOMPARE(run(env, readerIsSecond, {QStringLiteral("export")}), written);
}

void TestCrossBuild::renameReachesTheFile_data()
{
    QTest::addColumn<bool>("secondBuild");
    QTest::addColumn<bool>("onDiskAtTheCommit");
    QTest::newRow("first build") << false << true;
    QTest::newRow("second build") << true << false;
}

void TestCrossBuild::renameReachesTheFile()
{
    QFETCH(bool, secondBuild);
    QFETCH(bool, onDiskAtTheCommit);
    VLTestEnvironment env;
    QVERIFY(!run(env, false, {QStringLiteral("write")}).startsWith(u"(probe failed"));
    const QString out = run(env, secondBuild, {QStringLiteral("rename"), QStringLiteral("Initech")});
    const qsizetype saved = out.indexOf(u"saved:\n");
    QVERIFY2(out.startsWith(u"committed:\n") && saved > 0, qPrintable(out));
    const QString atCommit = out.mid(0, saved);
    const QString afterSave = out.mid(saved);
    QCOMPARE(atCommit.contains(u"Initech"), onDiskAtTheCommit);
    QCOMPARE(atCommit.contains(u"Acme"), !onDiskAtTheCommit);
    QVERIFY(afterSave.contains(u"Initech"));
    QVERIFY(!afterSave.contains(u"Acme"));
    // The next start of the other build reads the new name.
    QVERIFY(run(env, !secondBuild, {QStringLiteral("export")}).contains(u"Initech"));
}

QTEST_GUILESS_MAIN(TestCrossBuild)
#include "tst_crossbuild.moc"
