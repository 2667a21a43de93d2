#include "VLApplicationService.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// What the desktop learns from the installed files: which files are job archives (the MIME package, compiled by the
// real update-mime-database and read back through Qt), and how to open them with Tarnwick (the desktop entry).
class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void archivesAreRecognised_data();
    void archivesAreRecognised();
    void desktopEntryOpensArchives();

private:
    static QMap<QString, QString> desktopEntry();
    QTemporaryDir m_dataHome;
};

void TestDesktopIntegration::initTestCase()
{
    // Installed as the install rule does, into a data folder of the test's own, then compiled as a package
    // manager's trigger would.
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    const QString packages = m_dataHome.filePath(u"mime/packages"_qs);
    QVERIFY(QDir().mkpath(packages));
    QVERIFY(QFile::copy(QStringLiteral(SOURCE_DIR "/resources/tarnwick-mime.xml"),
                        packages + u"/app.tarnwick.Tarnwick.xml"_qs));
    const QString updater = QStandardPaths::findExecutable(u"update-mime-database"_qs);
    QVERIFY2(!updater.isEmpty(), "update-mime-database is missing (scripts/install-deps installs shared-mime-info)");
    QProcess update;
    update.start(updater, {m_dataHome.filePath(u"mime"_qs)});
    QVERIFY(update.waitForFinished(60000));
    const QByteArray complaints = update.readAllStandardError();
    QVERIFY2(update.exitCode() == 0 && !complaints.contains("rror"), complaints.constData());
    QVERIFY(QFile::exists(m_dataHome.filePath(u"mime/mime.cache"_qs)));
}

void TestDesktopIntegration::archivesAreRecognised_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");
    const QByteArray archive = QByteArray("TWKA\r\n\x1a\n\x01\x00\x00\x00", 12) + QByteArray(64, '\x02');
    const QString ours = u"application/x-tarnwick-archive"_qs;
    QTest::newRow("archive") << u"Acme.twk"_qs << archive << ours;
    QTest::newRow("extension in capitals") << u"ACME.TWK"_qs << archive << ours;
    QTest::newRow("by its content, without the extension") << u"Acme"_qs << archive << ours;
    QTest::newRow("by its content, under another extension") << u"Acme.dat"_qs << archive << ours;
    // The name is what a file manager trusts first; the import refuses a bad file with its alert.
    QTest::newRow("named .twk, other content") << u"odd.twk"_qs << QByteArray("hello\n") << ours;
    QTest::newRow("text that starts like one") << u"notes.txt"_qs << QByteArray("TWKA notes\n") << u"text/plain"_qs;
}

void TestDesktopIntegration::archivesAreRecognised()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QTemporaryDir dir;
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QMimeDatabase mime;
    QCOMPARE(mime.mimeTypeForFile(file.fileName()).name(), type);
    if (type != u"text/plain"_qs) {
        QCOMPARE(mime.mimeTypeForName(type).comment(), u"Tarnwick job archive"_qs);
    }
}

QMap<QString, QString> TestDesktopIntegration::desktopEntry()
{
    QFile file(QStringLiteral(SOURCE_DIR "/resources/") + VLApplicationService::defaultServiceName() + u".desktop"_qs);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QMap<QString, QString> entry;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !line.startsWith('#')) {
            entry.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
    }
    return entry;
}

// The entry is named after the bus name (the desktop matches windows, entries and running instances by it), starts
// the program with the files chosen, and says that it opens job archives.
void TestDesktopIntegration::desktopEntryOpensArchives()
{
    const QMap<QString, QString> entry = desktopEntry();
    QVERIFY(!entry.isEmpty());
    QCOMPARE(entry.value(u"Exec"_qs), u"tarnwick %F"_qs);
    QVERIFY(entry.value(u"MimeType"_qs).split(u';').contains(u"application/x-tarnwick-archive"_qs));
    // No bus activation: the program hands off to a running instance itself.
    QVERIFY(!entry.contains(u"DBusActivatable"_qs));
}

QTEST_GUILESS_MAIN(TestDesktopIntegration)
#include "tst_desktop_integration.moc"
