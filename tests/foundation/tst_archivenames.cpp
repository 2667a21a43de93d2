/*
 * Pins down how a display name becomes a file name: what is replaced by a hyphen, how a long name
 * is cut so that name and suffix fit a limit in bytes, and that such a file can really be created.
 * Two tests compare strings row by row, the third writes into a temporary folder. QtTest fills
 * each test's rows from the slot of the same name ending in _data. No state is shared, so the
 * order of the tests does not matter.
 */
#include "VLArchiveNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Archive file names made from display names: whatever the user typed, the file lands in the chosen folder.
class TestArchiveNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanFileName_data();
    void cleanFileName();
    void longNamesAreCutToTheLimit_data();
    void longNamesAreCutToTheLimit();
    void cleanedNamesCreateFilesInTheFolder_data();
    void cleanedNamesCreateFilesInTheFolder();
};

void TestArchiveNames::cleanFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"Acme"_qs << u"Acme"_qs;
    QTest::newRow("all jobs") << u"All Jobs"_qs << u"All Jobs"_qs;
    QTest::newRow("slash") << u"Acme/Beta"_qs << u"Acme-Beta"_qs;
    // Of the dots only the one that starts the name is replaced, but each of the three slashes is.
    QTest::newRow("path") << u"../../etc/passwd"_qs << u"-.-..-etc-passwd"_qs;
    QTest::newRow("nul") << (u"Ac"_qs + QChar(u'\0') + u"me"_qs) << u"Ac-me"_qs;
    QTest::newRow("dot file") << u".profile"_qs << u"-profile"_qs;
    QTest::newRow("dot") << u"."_qs << u"-"_qs;
    QTest::newRow("dot dot") << u".."_qs << u"-."_qs;
    QTest::newRow("inner dots stay") << u"v1.2 job"_qs << u"v1.2 job"_qs;
    // A name of nothing would leave the suffix alone, and ".twk" is a hidden file.
    QTest::newRow("empty") << QString() << u"Untitled"_qs;
    QTest::newRow("spaces stay") << u"  "_qs << u"  "_qs;
    QTest::newRow("backslash and colon are fine on Linux") << u"a\\b:c"_qs << u"a\\b:c"_qs;
    QTest::newRow("non-latin") << u"Büro 東京"_qs << u"Büro 東京"_qs;
    QTest::newRow("line feed") << u"line one\nline two"_qs << u"line one-line two"_qs;
    // One hyphen for each character replaced; neighbours are not merged.
    QTest::newRow("carriage return and line feed") << u"a\r\nb"_qs << u"a--b"_qs;
    QTest::newRow("tab") << u"a\tb"_qs << u"a-b"_qs;
    QTest::newRow("terminal escape") << u"\x1b[31mred"_qs << u"-[31mred"_qs;
    QTest::newRow("delete") << u"a\x7f"_qs << u"a-"_qs;
    QTest::newRow("C1 next line") << u"a\u0085b"_qs << u"a-b"_qs;
    QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029c"_qs << u"a-b-c"_qs;
    QTest::newRow("a line feed first, then a dot") << u"\n.x"_qs << u"-.x"_qs;
}

void TestArchiveNames::cleanFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(VLArchiveNames::cleanFileName(name), expected);
}

void TestArchiveNames::longNamesAreCutToTheLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    // 255 bytes with ".twk": 251 for the name.
    QTest::newRow("exactly fits") << QString(251, u'a') << u".twk"_qs << QString(251, u'a');
    QTest::newRow("one byte over") << QString(252, u'a') << u".twk"_qs << QString(251, u'a');
    // The suffix has seven bytes here: 255 - 7 = 248.
    QTest::newRow("counter suffix reserves room") << QString(300, u'a') << u"-12.twk"_qs << QString(248, u'a');
    // Two-byte letters: 125 of them take 250 bytes; the 126th would need 252.
    QTest::newRow("two-byte letters") << QString(200, u'ü') << u".twk"_qs << QString(125, u'ü');
    // "e" with a combining acute accent is one letter of three bytes: it stays whole or goes whole.
    QTest::newRow("combining accent") << (QString(249, u'a') + u"e\u0301"_qs) << u".twk"_qs << QString(249, u'a');
    // A thumbs-up with a skin tone: two code points, eight bytes, one character.
    QTest::newRow("emoji") << (QString(245, u'a') + u"\U0001F44D\U0001F3FD"_qs) << u".twk"_qs << QString(245, u'a');
    // 243 + 8 = 251 bytes, the whole room. In the row above, 245 + 4 would hold the thumb without
    // its skin tone, yet both go.
    QTest::newRow("emoji fits") << (QString(243, u'a') + u"\U0001F44D\U0001F3FD"_qs) << u".twk"_qs
                                << (QString(243, u'a') + u"\U0001F44D\U0001F3FD"_qs);
}

void TestArchiveNames::longNamesAreCutToTheLimit()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    const QString cleaned = VLArchiveNames::cleanFileName(name, suffix);
    QCOMPARE(cleaned, expected);
    // The limit counts UTF-8 bytes, while QString::size() counts UTF-16 units. The suffix is not
    // part of what cleanFileName returns, so it is added before measuring.
    QVERIFY((cleaned + suffix).toUtf8().size() <= VLArchiveNames::nameMaxBytes);
}

void TestArchiveNames::cleanedNamesCreateFilesInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slashes") << u"a/b/c"_qs;
    QTest::newRow("parent") << u".."_qs;
    QTest::newRow("hidden") << u".x"_qs;
    QTest::newRow("long") << QString(1000, u'東');
}

// The real file system agrees: the file is created, visible, in the folder itself.
void TestArchiveNames::cleanedNamesCreateFilesInTheFolder()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No suffix is passed, so the default must leave room for these four bytes, or the long row
    // could not be created.
    const QString fileName = VLArchiveNames::cleanFileName(name) + u".twk"_qs;
    QFile file(dir.filePath(fileName));
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(file.errorString()));
    file.close();
    // Without QDir::Hidden a name with a leading dot would be missing from this list, and so would
    // a file that landed in another folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{fileName});
}

QTEST_GUILESS_MAIN(TestArchiveNames)
#include "tst_archivenames.moc"
