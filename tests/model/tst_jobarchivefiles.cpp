/*
 * Checks how a single job is written to an archive file: which file name its display name turns
 * into, what happens when that name is taken, and what a failed write leaves behind. The tests
 * build a tree of one job and hand its first child to writeArchiveFile, which answers with the
 * bare file name, or with nothing on failure. The outcome is then checked on disk, through
 * readArchiveFile, or in the log lines caught by a sink.
 */
#include "VLJobArchiveFiles.h"
#include "VLLog.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
// A top level holding one job named `name`.
std::unique_ptr<VLJobGroup> oneJob(const QString& name)
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLTestTrees::addJob(*root, name);
    return root;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

// Job archives as files: names, never overwriting, failures.
class TestJobArchiveFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void archiveFilesNeverOverwrite();
    void archiveFileNames_data();
    void archiveFileNames();
    void archiveFileWriteFailure();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestJobArchiveFiles::archiveFilesNeverOverwrite()
{
    auto root = oneJob(u"Acme"_qs);
    const QString dir = m_env->dataHome();
    // Takes the second counter name in advance, so the three writes below must go Acme, Acme-1 and
    // then, stepping over this file, Acme-3.
    writeFile(dir + u"/Acme-2.twk"_qs, "the user's own file");
    QCOMPARE(VLJobArchiveFiles::writeArchiveFile(*root->childAtIndex(0), dir), u"Acme.twk"_qs);
    QCOMPARE(VLJobArchiveFiles::writeArchiveFile(*root->childAtIndex(0), dir), u"Acme-1.twk"_qs);
    QCOMPARE(VLJobArchiveFiles::writeArchiveFile(*root->childAtIndex(0), dir), u"Acme-3.twk"_qs);
    QFile mine(dir + u"/Acme-2.twk"_qs);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("the user's own file"));
    QString error;
    auto back = VLJobArchiveFiles::readArchiveFile(dir + u"/Acme-1.twk"_qs, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->displayName(), u"Acme"_qs);
}

// Qt Test calls this before archiveFileNames, which then runs once for each row.
void TestJobArchiveFiles::archiveFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"Acme"_qs << u"Acme"_qs;
    QTest::newRow("slashes") << u"a/b/../c"_qs << u"a-b-..-c"_qs;
    QTest::newRow("nul") << QString(u"a\0b"_qs) << u"a-b"_qs;
    // Just the first dot is replaced, so the name cannot give a hidden file; the dots inside the
    // slashes row stay as they are.
    QTest::newRow("dots in front") << u"..secret"_qs << u"-.secret"_qs;
    QTest::newRow("empty") << QString() << u"Untitled"_qs;
}

void TestJobArchiveFiles::archiveFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(VLJobArchiveFiles::archiveFileBaseName(name), expected);

    // Very long names are cut between whole characters, within the file system's limit with room for a counter.
    const QString long10k = QString(u"é\U0001F600"_qs).repeated(5000);
    const QString cut = VLJobArchiveFiles::archiveFileBaseName(long10k);
    // One repeat takes 6 bytes in UTF-8: 2 for the accented letter, 4 for the emoji. 40 repeats
    // and one more letter make 242 bytes, and the next emoji would end at 246, past the limit.
    QVERIFY(cut.toUtf8().size() <= 245);
    QVERIFY(long10k.startsWith(cut));
    QVERIFY(!cut.back().isHighSurrogate());
    auto root = oneJob(u"x"_qs);
    root->childAtIndex(0)->setDisplayName(u"line\nbreak/"_qs + long10k);
    const std::optional<QString> file = VLJobArchiveFiles::writeArchiveFile(*root->childAtIndex(0), m_env->dataHome());
    QVERIFY(file);
    QVERIFY(QFileInfo::exists(m_env->dataHome() + u'/' + *file));
    // The folder of the written file must be the data home itself: a slash kept from the display
    // name would have led one level down.
    QCOMPARE(QFileInfo(m_env->dataHome() + u'/' + *file).absolutePath(), QDir(m_env->dataHome()).absolutePath());
}

void TestJobArchiveFiles::archiveFileWriteFailure()
{
    QStringList log;
    VLLog::setSink([&log](const QString& line) { log.append(line); });
    auto root = oneJob(u"Acme"_qs);
    // A folder nobody may create files in, root included.
    QVERIFY(!VLJobArchiveFiles::writeArchiveFile(*root->childAtIndex(0), u"/proc/1"_qs));
    // Permission bits do not hold root back, so the read-only folder can refuse the write just for
    // other users.
    if (::geteuid() != 0) {
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!VLJobArchiveFiles::writeArchiveFile(*root->childAtIndex(0), dir.path()));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The sink refers to the local list, so it is taken out before the list goes; the lines caught
    // so far stay for the checks.
    VLLog::setSink({});
    QVERIFY(!log.isEmpty());
    QVERIFY(log.first().contains(u"Unable to write job archive"_qs));
}

QTEST_GUILESS_MAIN(TestJobArchiveFiles)
#include "tst_jobarchivefiles.moc"
