/*
 * Lays out a trash folder by hand, one layout per data row, and compares the answer of
 * VLTrash::holdsFileFrom with the row's expectation. A row sets three things independently:
 * whether the offered file still exists, whether a file lies in "files", and what path its record
 * in "info" names. A yes is expected only when the original is gone and a stored file has a record
 * naming its path.
 */
#include "VLTestEnvironment.h"
#include "VLTrash.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

// Whether a file offered to a receiver now lies in the desktop's trash, read from the trash folders' layout.
class TestTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holdsFileFrom_data();
    void holdsFileFrom();
};

void TestTrash::holdsFileFrom_data()
{
    QTest::addColumn<QString>("folderName");   // where the offered file was
    QTest::addColumn<QString>("storedAs");     // its name in the trash's files folder, empty: not there
    QTest::addColumn<QString>("recordedPath"); // the info file's Path, "%1" the offered file; empty: no info file
    QTest::addColumn<bool>("leftInPlace");
    QTest::addColumn<bool>("expected");
    QTest::newRow("moved to the home trash") << u"drag"_qs << u"Acme.twk"_qs << u"%1"_qs << false << true;
    QTest::newRow("a taken name gets a suffix") << u"drag"_qs << u"Acme.2.twk"_qs << u"%1"_qs << false << true;
    QTest::newRow("folder name with a space, encoded") << u"my drag"_qs << u"Acme.twk"_qs << u"%1"_qs << false << true;
    // The trash entry is complete here, so only the file still in place turns the answer to false.
    QTest::newRow("still where it was offered") << u"drag"_qs << u"Acme.twk"_qs << u"%1"_qs << true << false;
    QTest::newRow("another file of that name")
        << u"drag"_qs << u"Acme.twk"_qs << u"/elsewhere/Acme.twk"_qs << false << false;
    QTest::newRow("info file without its file") << u"drag"_qs << QString() << u"%1"_qs << false << false;
    QTest::newRow("gone, but not to a trash") << u"drag"_qs << QString() << QString() << false << false;
}

void TestTrash::holdsFileFrom()
{
    QFETCH(QString, folderName);
    QFETCH(QString, storedAs);
    QFETCH(QString, recordedPath);
    QFETCH(bool, leftInPlace);
    QFETCH(bool, expected);
    VLTestEnvironment env;
    const QString folder = env.dataHome() + u"/../"_qs + folderName;
    QVERIFY(QDir().mkpath(folder));
    // Resolves the ".." so the record and the question carry the same plain path.
    const QString offered = QDir::cleanPath(folder + u"/Acme.twk"_qs);
    if (leftInPlace) {
        QFile file(offered);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString trash = env.dataHome() + u"/Trash"_qs;
    QVERIFY(QDir().mkpath(trash + u"/files"_qs));
    QVERIFY(QDir().mkpath(trash + u"/info"_qs));
    // With nothing stored, the record still needs a name; otherwise it follows the stored one, as
    // in "Acme.2.twk.trashinfo".
    const QString name = storedAs.isEmpty() ? u"Acme.twk"_qs : storedAs;
    if (!storedAs.isEmpty()) {
        QFile file(trash + u"/files/"_qs + storedAs);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The block closes the file, which flushes the record to disk before the check.
    if (!recordedPath.isEmpty()) {
        QFile info(trash + u"/info/"_qs + name + u".trashinfo"_qs);
        QVERIFY(info.open(QIODevice::WriteOnly));
        const QString path = recordedPath.contains(u"%1") ? recordedPath.arg(offered) : recordedPath;
        // Slashes stay as they are while a space is encoded: "my drag/Acme.twk" is written as
        // "my%20drag/Acme.twk".
        info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") + "\nDeletionDate=2026-03-02T12:00:00\n");
    }
    QCOMPARE(VLTrash::holdsFileFrom(offered), expected);
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
