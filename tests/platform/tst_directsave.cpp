/*
 * Feeds URIs to VLDirectSave::destinationOf and checks which of its two results comes back: a
 * destination with folder and file name, or a one-letter refusal. The table's URIs hold a
 * placeholder for the temporary folder, filled in just before the call. The accepted rows and
 * those refused for a missing folder rely on what initTestCase puts on the disk. No row writes the
 * file it names.
 */
#include "VLDirectSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Which URIs of a Direct Save receiver are written to, and which are turned away with which answer.
class TestDirectSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void destinationOf_data();
    void destinationOf();

private:
    QTemporaryDir m_dir;
};

void TestDirectSave::initTestCase()
{
    // One folder with a space and one plain file are all that exists; the row with "Gone" relies
    // on that folder not being created.
    QVERIFY(QDir(m_dir.path()).mkpath(u"Drop Here"_qs));
    QFile plain(m_dir.filePath(u"notes.txt"_qs));
    QVERIFY(plain.open(QIODevice::WriteOnly));
}

void TestDirectSave::destinationOf_data()
{
    // "%F" stands for the test's folder, percent-encoded as a receiver writes it.
    QTest::addColumn<QByteArray>("uri");
    // Where a letter is expected, the folder and name columns stay empty and are not compared.
    QTest::addColumn<char>("answer");    // 0: written, to the folder and name below
    QTest::addColumn<QString>("folder"); // under the test's folder
    QTest::addColumn<QString>("fileName");

    QTest::newRow("a folder with a space")
        << "file://%F/Drop%20Here/Acme.twk"_qba << '\0' << u"Drop Here"_qs << u"Acme.twk"_qs;
    QTest::newRow("localhost") << "file://localhost%F/Acme.twk"_qba << '\0' << QString() << u"Acme.twk"_qs;
    // The test passes "desk-7" as the computer's name, so the capitals here show that case is
    // ignored.
    QTest::newRow("this computer's name, any case")
        << "file://DESK-7%F/Acme.twk"_qba << '\0' << QString() << u"Acme.twk"_qs;
    // The literal's length counts the written \0, so the NUL really is part of the URI.
    QTest::newRow("ended by a NUL and a line break")
        << "file://%F/Acme.twk\r\n\0"_qba << '\0' << QString() << u"Acme.twk"_qs;
    // %C3%A9 is the UTF-8 form of é, %20 a space and %23 a #, which belongs to the name when
    // encoded.
    QTest::newRow("encoded letters") << "file://%F/Caf%C3%A9%20%231.twk"_qba << '\0' << QString() << u"Café #1.twk"_qs;

    // The rows answered 'F' name a place that can't be used: another host, another scheme, no
    // scheme, or a parent that is missing or not a folder.
    QTest::newRow("another computer") << "file://server%F/Acme.twk"_qba << 'F' << QString() << QString();
    // The host is the right one, so the scheme alone must cause the refusal.
    QTest::newRow("not a file") << "sftp://desk-7%F/Acme.twk"_qba << 'F' << QString() << QString();
    QTest::newRow("the trash") << "trash:///Acme.twk"_qba << 'F' << QString() << QString();
    QTest::newRow("the suggestion, never replaced") << "Acme.twk"_qba << 'F' << QString() << QString();
    QTest::newRow("a folder that is not there") << "file://%F/Gone/Acme.twk"_qba << 'F' << QString() << QString();
    QTest::newRow("a file, not a folder") << "file://%F/notes.txt/Acme.twk"_qba << 'F' << QString() << QString();

    // The rows answered 'E' are empty or malformed, lack a usable name, or carry characters that
    // are not accepted.
    QTest::newRow("nothing") << QByteArray() << 'E' << QString() << QString();
    QTest::newRow("a folder, no name") << "file://%F/Drop%20Here/"_qba << 'E' << QString() << QString();
    QTest::newRow("up and out") << "file://%F/Drop%20Here/../notes.txt"_qba << 'E' << QString() << QString();
    // %2E%2E decodes to "..", so a check of the raw text alone would miss it.
    QTest::newRow("up, encoded") << "file://%F/Drop%20Here/%2E%2E/x.twk"_qba << 'E' << QString() << QString();
    QTest::newRow("the folder itself") << "file://%F/Drop%20Here/."_qba << 'E' << QString() << QString();
    // Decoded, this is "Drop Here/../../x.twk", which ends up above the test's folder.
    QTest::newRow("an encoded slash") << "file://%F/Drop%20Here%2F..%2F..%2Fx.twk"_qba << 'E' << QString() << QString();
    QTest::newRow("an encoded NUL") << "file://%F/Acme%00.twk"_qba << 'E' << QString() << QString();
    QTest::newRow("an encoded line break") << "file://%F/Acme%0A.twk"_qba << 'E' << QString() << QString();
    // %C2%9B is valid UTF-8 for U+009B, a control character beyond the ASCII range.
    QTest::newRow("a C1 control") << "file://%F/Acme%C2%9B.twk"_qba << 'E' << QString() << QString();
    QTest::newRow("a raw tab") << "file://%F/Ac\tme.twk"_qba << 'E' << QString() << QString();
    // A bare # starts a fragment, unlike the %23 accepted above.
    QTest::newRow("a fragment") << "file://%F/Acme#1.twk"_qba << 'E' << QString() << QString();
    QTest::newRow("a query") << "file://%F/Acme.twk?x=1"_qba << 'E' << QString() << QString();
}

void TestDirectSave::destinationOf()
{
    QFETCH(QByteArray, uri);
    QFETCH(char, answer);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    // Slashes stay as they are, so the path remains a path. Every "%F" is replaced, so a row must
    // not contain an encoded byte such as %F0.
    uri.replace("%F", QUrl::toPercentEncoding(m_dir.path(), "/"));
    const auto result = VLDirectSave::destinationOf(uri, u"desk-7");
    if (answer) {
        const auto* refusal = std::get_if<VLDirectSave::Answer>(&result);
        // get_if gives null when the other alternative is held, so an accepted URI fails here with
        // "written".
        QVERIFY2(refusal, "written");
        QCOMPARE(char(*refusal), answer);
        return;
    }
    const auto* destination = std::get_if<VLDirectSave::Destination>(&result);
    QVERIFY2(destination, "refused");
    // Compared as text, so the returned folder must be in cleaned form, without "." parts or a
    // slash at the end.
    QCOMPARE(destination->folder, QDir::cleanPath(m_dir.filePath(folder)));
    QCOMPARE(destination->fileName, fileName);
}

QTEST_GUILESS_MAIN(TestDirectSave)
#include "tst_directsave.moc"
