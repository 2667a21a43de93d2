/*
 * Checks the encoded outline of a job tree, both as bytes and as a file in a folder. The table
 * test encodes one identity and archive, then damages the result at chosen offsets and expects the
 * decoder to refuse each damaged copy. The folder test writes a job data file first, because the
 * outline's identity is taken from that file, then writes the outline, reads it back and finally
 * changes and removes the file it describes. Both build their data from the same small tree, which
 * is made anew on each call.
 */
#include "VLJobDataOutline.h"
#include "VLJobGroup.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utime.h>

namespace {
std::unique_ptr<VLJobGroup> tree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* group = VLTestTrees::addGroup(*root, u"Clients"_qs, true);
    VLJob* job = VLTestTrees::addJob(*group, u"Acme"_qs, 85.0);
    VLTestTrees::addTask(*job, 3600.0, u"Design"_qs);
    VLTestTrees::addJob(*root, u"Zoë"_qs);
    return root;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so an empty result does not prove that the file
    // exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed check returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}
} // namespace

// The outline is a cache a start trusts before it reads the job data file: it must be used only whole and only for
// the file it was made from.
class TestJobDataOutline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyAWholeOutlineDecodes_data();
    void onlyAWholeOutlineDecodes();
    void anOutlineDescribesOneVersionOfTheFile();
};

void TestJobDataOutline::onlyAWholeOutlineDecodes_data()
{
    // The decoding test repeats these five numbers, so the two places must change together.
    const VLJobDataOutline::Identity identity{1, 2, 3, 4, 5};
    // The temporary tree lives until the end of this statement, long enough for the snapshot to be
    // made and archived.
    const QByteArray archive = VLTreeArchiver::archivedDataWithSnapshot(VLTreeSnapshot::outlineOf(*tree()));
    const QByteArray whole = VLJobDataOutline::encode(identity, archive);
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QByteArray>("archive");
    QTest::newRow("whole") << whole << true << archive;
    // Rows that must not decode leave the archive column out.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("the header only") << whole.first(60) << false;
    QTest::newRow("cut short") << whole.chopped(1) << false;
    QTest::newRow("a byte more") << whole + 'x' << false;
    QByteArray tag = whole;
    tag[0] = 'X';
    QTest::newRow("another tag") << tag << false;
    QByteArray version = whole;
    version[8] = 2;
    QTest::newRow("another version") << version << false;
    QByteArray length = whole;
    length[52] = char(length[52] + 1);
    QTest::newRow("a wrong length") << length << false;
    QByteArray inArchive = whole;
    inArchive[70] = char(inArchive[70] ^ 0x01);
    QTest::newRow("a bit changed in the archive") << inArchive << false;
    QByteArray inIdentity = whole;
    inIdentity[20] = char(inIdentity[20] ^ 0x80);
    QTest::newRow("a bit changed in the identity") << inIdentity << false;
    QByteArray checksum = whole;
    checksum[checksum.size() - 1] = char(checksum[checksum.size() - 1] ^ 0x10);
    QTest::newRow("a bit changed in the checksum") << checksum << false;
}

void TestJobDataOutline::onlyAWholeOutlineDecodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    const std::optional<VLJobDataOutline::Decoded> decoded = VLJobDataOutline::decode(bytes);
    QCOMPARE(decoded.has_value(), decodes);
    if (decoded) {
        // Fetched only here, since just the row that decodes supplies an archive.
        QFETCH(QByteArray, archive);
        QCOMPARE(decoded->identity, (VLJobDataOutline::Identity{1, 2, 3, 4, 5}));
        QCOMPARE(decoded->archive, archive);
    }
}

void TestJobDataOutline::anOutlineDescribesOneVersionOfTheFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString main = folder.filePath(u"jobData.twk"_qs);
    const QString outlinePath = folder.filePath(VLJobDataOutline::fileName());
    writeFile(main, VLTreeArchiver::archivedDataWithRootObject(*tree()));
    QString error;
    // The tree is gone after this statement while the snapshot is used further down, so the
    // snapshot must not lean on the tree.
    const VLTreeSnapshot full = VLTreeSnapshot::of(*tree());
    // The identity is dereferenced unchecked, which needs the main file to exist already. The
    // snapshot passed in still has its tasks; leaving them out is up to the write.
    QVERIFY(VLJobDataOutline::write(folder.path(), *VLJobDataOutline::identityOf(main), full, &error));

    std::unique_ptr<VLJobGroup> read = VLJobDataOutline::read(folder.path());
    QVERIFY(read);
    // The groups and jobs as they are, without the tasks.
    QVERIFY(VLTreeSnapshot::outlineOf(*read).holdsTheSameAs(full.withoutTasks()));
    // The path leads through Clients to Acme, which had one task in the source tree.
    QCOMPARE(read->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->taskCount(), 0);
    QCOMPARE(read->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->hourlyRate(), 85.0);

    // Written again for the same file and tree: the same bytes, left as they are.
    const QByteArray before = readFile(outlinePath);
    QVERIFY(VLJobDataOutline::write(folder.path(), *VLJobDataOutline::identityOf(main), full, &error));
    QCOMPARE(readFile(outlinePath), before);
    QVERIFY(!QFileInfo::exists(outlinePath + u".new"_qs));

    // Only touched: another version of the file as far as anyone can tell.
    struct utimbuf times = {0, 1'000'000'000};
    // Sets the access time to 0 and the modification time to 1,000,000,000 seconds, leaving the
    // bytes alone.
    QCOMPARE(::utime(QFile::encodeName(main).constData(), &times), 0);
    QVERIFY(!VLJobDataOutline::read(folder.path()));
    // Gone: nothing to describe.
    QVERIFY(QFile::remove(main));
    QVERIFY(!VLJobDataOutline::read(folder.path()));
}

QTEST_GUILESS_MAIN(TestJobDataOutline)
#include "tst_jobdataoutline.moc"
