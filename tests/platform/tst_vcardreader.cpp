/*
 * Holds vCard bytes against the people VLVCardReader makes of them, and VLAddressBook against the
 * files it is given. Each *_data function fills the rows that the function of the same base name
 * fetches. The reader is driven in one call, through readData() or readFile(), and in pieces,
 * through feed() and a closing finish(); both ways must give the same people. Only the address
 * book test reads the test environment itself, to see the stored list of files.
 */
#include "VLAddressBook.h"
#include "VLSettingsKeys.h"
#include "VLTestEnvironment.h"
#include "VLVCardReader.h"

#include <QFile>
#include <QTest>

// The vCard reader on small fixtures of each version and on hostile input, and the address book's files.
class TestVCardReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<VLTestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void fields_data();
    void fields();
    void labels_data();
    void labels();
    void chunkingDoesNotMatter();
    void byteOrderMarks_data();
    void byteOrderMarks();
    void hostileInput_data();
    void hostileInput();
    void largePhotoIsNotKept();
    void addressBookFiles();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

namespace {
// The text must hold bare LF only: a CR LF already there would become CR CR LF.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Walks UTF-16 units, not characters, so U+1F600 goes out as its two halves, D83D and DE00: 3D D8
// 00 DE in little-endian order. For ü (00FC) the bytes are FC 00 or 00 FC.
QByteArray utf16WithMark(const QString& text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

// QCOMPARE returns from a void function and cannot be used here, so a wrong count becomes a
// warning and an empty person, and the caller's comparisons fail on that.
VLPerson onlyPerson(const QByteArray& data)
{
    const VLVCardReader::Result result = VLVCardReader::readData(data);
    if (result.people.size() != 1) {
        qWarning("%d people", int(result.people.size()));
        return VLPerson();
    }
    return result.people.first();
}
} // namespace

// Values must follow the columns' order. Street and city are those of the primary address, and an
// empty string stands for a field the card does not give.
void TestVCardReader::fields_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("city");

    // The doubled backslash is one in the card. An escaped semicolon or comma stays in its
    // component, while bare semicolons separate: N gives the last name before the first, and ORG
    // keeps its first part, so Accounts is dropped.
    QTest::newRow("3.0 escapes") << crlf("BEGIN:VCARD\nVERSION:3.0\nN:O\\;Brien;Ann\\, Jr.;;;\nFN:x\n"
                                         "ORG:Brien\\, Kelly & Co;Accounts\n"
                                         "ADR;TYPE=work:;;1 Main St\\nFloor 2;Cork;;T12;Ireland\nEND:VCARD\n")
                                 << u"Ann, Jr."_qs << u"O;Brien"_qs << u"Brien, Kelly & Co"_qs
                                 << u"1 Main St\nFloor 2"_qs << u"Cork"_qs;
    // A fold takes away the line end and exactly one space or tab, with nothing put in between: Jo
    // and hanna make Johanna.
    QTest::newRow("folded with space and tab")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Mül\n ler;Jo\n\thanna\nADR:;;Haupt\n straße 1;Berlin;;;\nEND:VCARD\n")
        << u"Johanna"_qs << u"Müller"_qs << QString() << u"Hauptstraße 1"_qs << u"Berlin"_qs;
    // =FC is ü only when read as ISO-8859-1, so the charset applies to the decoded bytes. =0D=0A
    // comes out as a single line break, and the = ending the line joins Hinterhaus to it.
    QTest::newRow("2.1 quoted-printable latin-1")
        << crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\n"
                "ADR;WORK;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Stra=DFe 1=0D=0A=\nHinterhaus;K=F6ln;;;\nEND:VCARD\n")
        << u"Jürgen"_qs << u"Müller"_qs << QString() << u"Straße 1\nHinterhaus"_qs << u"Köln"_qs;
    // The space before the soft break survives, and =C3=A9 must be joined as two bytes before
    // UTF-8 can make é of them. A card with nothing but ORG still counts as a person.
    QTest::newRow("2.1 quoted-printable utf-8 soft break")
        << crlf("BEGIN:VCARD\nVERSION:2.1\nORG;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Caf=C3=A9 =\nLumi=C3=A8re\n"
                "END:VCARD\n")
        << QString() << QString() << u"Café Lumière"_qs << QString() << QString();
    // Colons and semicolons inside the quoted LABEL belong to the parameter; the value starts at
    // the first colon outside quotes.
    QTest::newRow("4.0 quoted parameters")
        << crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Jane Roe\nN:Roe;Jane;;;\n"
                "ADR;TYPE=\"work,postal\";LABEL=\"1 Way: Suite; 5\":;;1 Way;Oslo;;;\n"
                "END:VCARD\n")
        << u"Jane"_qs << u"Roe"_qs << QString() << u"1 Way"_qs << u"Oslo"_qs;
    QTest::newRow("PO box and extended address as lines")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Roe;Jane\nADR:PO Box 7;Suite 5;1 Way;Oslo;;;\nEND:VCARD\n") << u"Jane"_qs
        << u"Roe"_qs << QString() << u"PO Box 7\nSuite 5\n1 Way"_qs << u"Oslo"_qs;
    QTest::newRow("no N: the formatted name")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Acme Front Desk\nEND:VCARD\n") << u"Acme Front Desk"_qs << QString()
        << QString() << QString() << QString();
    QTest::newRow("empty N: the formatted name") << crlf("BEGIN:VCARD\nVERSION:4.0\nN:;;;;\nFN:Bo\nEND:VCARD\n")
                                                 << u"Bo"_qs << QString() << QString() << QString() << QString();
    QTest::newRow("grouped properties, lower case, LF only")
        << QByteArray("begin:vcard\nversion:3.0\nitem1.n:Doe;John\nitem2.adr;type=WORK:;;5 Elm;Leeds;;;\n"
                      "item2.X-ABLabel:_$!<Work>!$_\nend:vcard\n")
        << u"John"_qs << u"Doe"_qs << QString() << u"5 Elm"_qs << u"Leeds"_qs;
    QTest::newRow("CR line ends") << QByteArray("BEGIN:VCARD\rN:Doe;John\rADR:;;5 Elm;Leeds;;;\rEND:VCARD\r")
                                  << u"John"_qs << u"Doe"_qs << QString() << u"5 Elm"_qs << u"Leeds"_qs;
    // An unknown charset name over valid UTF-8, then UTF-8 claimed for a lone FC byte, which is no
    // UTF-8 and must still come out as ü.
    QTest::newRow("unknown charset falls back")
        << crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=X-NOT-A-CHARSET:M\xc3\xbcller;J\nORG;CHARSET=UTF-8:Gr\xfcn\n"
                "END:VCARD\n")
        << u"J"_qs << u"Müller"_qs << u"Grün"_qs << QString() << QString();
    // Bytes 93 and 94 are curly quotes in windows-1252 but control characters in Latin-1, so this
    // row fails if the named charset is passed over for Latin-1.
    QTest::newRow("other charset") << crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=windows-1252:\x93Quote\x94;A\n"
                                           "END:VCARD\n")
                                   << u"A"_qs << u"\u201CQuote\u201D"_qs << QString() << QString() << QString();
    QTest::newRow("base64 value") << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Doe;John\nORG;ENCODING=b:QWNtZSBDb3Jw\n"
                                          "END:VCARD\n")
                                  << u"John"_qs << u"Doe"_qs << u"Acme Corp"_qs << QString() << QString();
    // The inner END closes only the inner card. ORG comes after it and must still reach John Doe,
    // while the agent's ADR must not.
    QTest::newRow("agent card inside is not a person")
        << crlf("BEGIN:VCARD\nVERSION:2.1\nN:Doe;John\nAGENT:\nBEGIN:VCARD\nN:Agent;Secret\nADR:;;X;Y;;;\n"
                "END:VCARD\nORG:Acme\nEND:VCARD\n")
        << u"John"_qs << u"Doe"_qs << u"Acme"_qs << QString() << QString();
}

void TestVCardReader::fields()
{
    QFETCH(QByteArray, card);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, organization);
    QFETCH(QString, street);
    QFETCH(QString, city);
    const VLPerson person = onlyPerson(card);
    QCOMPARE(person.firstName, first);
    QCOMPARE(person.lastName, last);
    QCOMPARE(person.organization, organization);
    // The index is negative for a card without addresses; at() must not be reached then, so empty
    // strings stand in.
    const int primary = person.primaryAddressIndex();
    QCOMPARE(primary >= 0 ? person.addresses.at(primary).street : QString(), street);
    QCOMPARE(primary >= 0 ? person.addresses.at(primary).city : QString(), city);
}

void TestVCardReader::labels_data()
{
    QTest::addColumn<QByteArray>("adrLines");
    QTest::addColumn<QList<bool>>("work");
    QTest::addColumn<int>("primary");
    QTest::newRow("3.0 type list") << QByteArray("ADR;TYPE=home:;;A;;;;\nADR;TYPE=work,pref:;;B;;;;\n")
                                   << QList<bool>{false, true} << 1;
    QTest::newRow("3.0 repeated type") << QByteArray("ADR;TYPE=WORK;TYPE=POSTAL:;;A;;;;\n") << QList<bool>{true} << 0;
    QTest::newRow("2.1 bare WORK and PREF")
        << QByteArray("ADR;HOME:;;A;;;;\nADR;WORK;PREF:;;B;;;;\n") << QList<bool>{false, true} << 1;
    // Of 3, 1 and 2 the smallest number wins, so B at index 1 is primary although A comes first.
    QTest::newRow("4.0 lowest PREF") << QByteArray("ADR;PREF=3:;;A;;;;\nADR;PREF=1:;;B;;;;\nADR;PREF=2:;;C;;;;\n")
                                     << QList<bool>{false, false, false} << 1;
    // TYPE=pref and a bare PREF weigh the same and both beat no preference, so B at index 1 wins
    // over the later C.
    QTest::newRow("first of equal preference") << QByteArray("ADR:;;A;;;;\nADR;TYPE=pref:;;B;;;;\nADR;PREF:;;C;;;;\n")
                                               << QList<bool>{false, false, false} << 1;
    QTest::newRow("none preferred: the first")
        << QByteArray("ADR:;;A;;;;\nADR:;;B;;;;\n") << QList<bool>{false, false} << 0;
    QTest::newRow("workplace is not work") << QByteArray("ADR;TYPE=workplace:;;A;;;;\n") << QList<bool>{false} << 0;
}

void TestVCardReader::labels()
{
    QFETCH(QByteArray, adrLines);
    QFETCH(QList<bool>, work);
    QFETCH(int, primary);
    const VLPerson person = onlyPerson("BEGIN:VCARD\nN:Doe;J\n" + adrLines + "END:VCARD\n");
    QCOMPARE(person.addresses.size(), work.size());
    for (qsizetype i = 0; i < work.size(); ++i) {
        QCOMPARE(person.addresses.at(i).isWork, work.at(i));
    }
    QCOMPARE(person.primaryAddressIndex(), primary);
}

void TestVCardReader::chunkingDoesNotMatter()
{
    // Small pieces cut this at its weak spots: inside CR LF, between = and its line end, and
    // between a line end and the space that tells a fold.
    const QByteArray data = crlf("BEGIN:VCARD\nVERSION:2.1\nN;QUOTED-PRINTABLE:M=FCl=\nler;A\n"
                                 "ADR;WORK:;;1 Way\n  Two;Oslo;;;\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\n");
    const VLVCardReader::Result whole = VLVCardReader::readData(data);
    QCOMPARE(whole.people.size(), 2);
    // A step of 1 cuts at every byte. The min() shortens the last piece, since sliced() must stay
    // inside the data.
    for (qsizetype step : {1, 2, 3, 7}) {
        VLVCardReader reader;
        for (qsizetype at = 0; at < data.size(); at += step) {
            reader.feed(QByteArrayView(data).sliced(at, std::min(step, data.size() - at)));
        }
        const VLVCardReader::Result result = reader.finish();
        QCOMPARE(result.people.size(), 2);
        QCOMPARE(result.people.at(0).lastName, whole.people.at(0).lastName);
        // The fold has two spaces: the first marks the fold and goes, the second is text and stays
        // between Way and Two.
        QCOMPARE(result.people.at(0).addresses.at(0).street, u"1 Way Two"_qs);
    }
}

void TestVCardReader::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lastNames");

    // Two cards with letters beyond Latin-1 and beyond the Basic Multilingual Plane (a surrogate pair in UTF-16).
    const QString text = u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Jürgen\r\nORG:Café \U0001F600\r\n"
                         u"ADR;TYPE=work:;;Straße 1;Köln;;;\r\nEND:VCARD\r\n"
                         u"BEGIN:VCARD\r\nN:Roe;Jane\r\nEND:VCARD\r\n"_qs;
    const QStringList both{u"Müller"_qs, u"Roe"_qs};
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray one("BEGIN:VCARD\r\nN:Doe;John\r\nEND:VCARD\r\n");
    QTest::newRow("UTF-8 without a mark") << text.toUtf8() << both;
    QTest::newRow("UTF-8 with a mark") << bom + text.toUtf8() << both;
    QTest::newRow("UTF-8 with a mark, one card") << bom + one << QStringList{u"Doe"_qs};
    QTest::newRow("files put together, each with its mark")
        << bom + one + bom + text.toUtf8() << QStringList{u"Doe"_qs, u"Müller"_qs, u"Roe"_qs};
    QTest::newRow("UTF-16 little-endian") << utf16WithMark(text, true) << both;
    QTest::newRow("UTF-16 big-endian") << utf16WithMark(text, false) << both;
    // CHARSET speaks of the bytes as written; UTF-16 text has been read as such already.
    QString labelled = text;
    labelled.replace(u"N:Müller"_qs, u"N;CHARSET=UTF-16:Müller"_qs);
    QTest::newRow("UTF-16 with a CHARSET") << utf16WithMark(labelled, true) << both;
    QTest::newRow("only a mark") << bom << QStringList();
    // FF alone may be the first half of a UTF-16 mark, and only finish() can tell that nothing
    // follows.
    QTest::newRow("one byte") << QByteArray("\xFF") << QStringList();
}

void TestVCardReader::byteOrderMarks()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lastNames);
    // Whole, and split anywhere: inside the mark, inside a UTF-16 unit, between the halves of a surrogate pair.
    for (qsizetype step : {data.size(), qsizetype(1), qsizetype(3)}) {
        VLVCardReader reader;
        for (qsizetype at = 0; at < data.size(); at += step) {
            reader.feed(QByteArrayView(data).sliced(at, std::min(step, data.size() - at)));
        }
        const VLVCardReader::Result result = reader.finish();
        QStringList names;
        for (const VLPerson& person : result.people) {
            names.append(person.lastName);
        }
        QCOMPARE(names, lastNames);
        if (names.contains(u"Müller"_qs)) {
            const VLPerson& first = result.people.at(names.indexOf(u"Müller"_qs));
            QCOMPARE(first.firstName, u"Jürgen"_qs);
            QCOMPARE(first.organization, u"Café \U0001F600"_qs);
            // value(0) gives an empty address when there is none, so a lost ADR shows as a failed
            // comparison, not as an access outside the list.
            QCOMPARE(first.addresses.value(0).street, u"Straße 1"_qs);
            QCOMPARE(first.addresses.value(0).city, u"Köln"_qs);
        }
        if (!names.isEmpty()) {
            QCOMPARE(result.skippedLines, 0);
        }
    }
}

void TestVCardReader::hostileInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("people");
    QTest::addColumn<QString>("lastName");

    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i) {
        // As 251 is a prime that does not divide 7919, each run of 251 bytes holds every value
        // from 0 to 250 once, line ends and colons among them: index 1 gives 138, index 2 gives
        // 25.
        junk[i] = char((i * 7919) % 251);
    }
    QTest::newRow("binary junk") << junk << 0 << QString();
    QTest::newRow("no cards") << QByteArray("Name,Street\nDoe,1 Way\n") << 0 << QString();
    QTest::newRow("empty") << QByteArray() << 0 << QString();
    QTest::newRow("junk between cards") << QByteArray("garbage\nBEGIN:VCARD\n\x01\x02no colon\nN:Doe;J\nEND:VCARD\n"
                                                      "END:VCARD\nmore:junk\n")
                                        << 1 << u"Doe"_qs;
    QTest::newRow("card left open") << QByteArray("BEGIN:VCARD\nN:Doe;J\nADR:;;1 Way") << 1 << u"Doe"_qs;
    // Each added piece unfolds to one x, so ORG would grow to 200,001 characters; hostileInput()
    // checks that it stays within kMaxFieldChars.
    QByteArray endless = "BEGIN:VCARD\nN:Doe;J\nORG:A";
    for (int i = 0; i < 200000; ++i) {
        endless += "\n x";
    }
    QTest::newRow("endless folding of a kept line") << endless + "\nEND:VCARD\n" << 1 << u"Doe"_qs;
    QByteArray longLine = "BEGIN:VCARD\nN:Doe;J\nADR:;;" + QByteArray(VLVCardReader::kMaxLineBytes * 3, 'a');
    QTest::newRow("one overlong line") << longLine + "\nEND:VCARD\n" << 1 << u"Doe"_qs;
    // =ZZ and =4 are no valid escapes and stay as text. The last = would join the next line to the
    // value, yet END:VCARD must still close the card and stay out of the name.
    QTest::newRow("quoted-printable junk")
        << QByteArray("BEGIN:VCARD\nN;QUOTED-PRINTABLE:=ZZ=4=\n=\n=\nEND:VCARD\n") << 1 << u"=ZZ=4"_qs;
    QTest::newRow("unclosed quote in parameters")
        << QByteArray("BEGIN:VCARD\nN;X=\"a:Doe;J\nEND:VCARD\n") << 1 << u"Doe"_qs;
    QTest::newRow("stray END first") << QByteArray("END:VCARD\nBEGIN:VCARD\nN:Doe\nEND:VCARD\n") << 1 << u"Doe"_qs;
}

void TestVCardReader::hostileInput()
{
    QFETCH(QByteArray, data);
    QFETCH(int, people);
    QFETCH(QString, lastName);
    const VLVCardReader::Result result = VLVCardReader::readData(data);
    QCOMPARE(result.people.size(), people);
    if (people > 0) {
        QCOMPARE(result.people.first().lastName, lastName);
        for (const VLPostalAddress& address : result.people.first().addresses) {
            // Up to three components make a street, each up to the limit, joined by two line
            // breaks; hence times 3 plus 2.
            QVERIFY(address.street.size() <= VLVCardReader::kMaxFieldChars * 3 + 2);
        }
        QVERIFY(result.people.first().organization.size() <= VLVCardReader::kMaxFieldChars);
    }
}

void TestVCardReader::largePhotoIsNotKept()
{
    // A 40 MB photo on one line and one folded over many: neither is held, the card around them is read.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photos.vcf"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John\r\nPHOTO;ENCODING=b;TYPE=JPEG:");
    const QByteArray block(1024 * 1024, 'A');
    for (int i = 0; i < 40; ++i) {
        file.write(block);
    }
    file.write("\r\nLOGO;ENCODING=b:");
    // Each piece is 77 bytes: 74 letters, CR LF and the space that makes whatever comes next a
    // continuation. 100,000 of them make 7.7 MB.
    const QByteArray folded = QByteArray(74, 'B') + "\r\n ";
    for (int i = 0; i < 100000; ++i) {
        file.write(folded);
    }
    // The leading CR LF ends the last continuation, which holds only its space; without it ADR
    // would become part of LOGO.
    file.write("\r\nADR;TYPE=work:;;1 Way;Oslo;;;\r\nEND:VCARD\r\n");
    file.close();
    const VLVCardReader::Result result = VLVCardReader::readFile(path);
    QCOMPARE(result.people.size(), 1);
    QCOMPARE(result.people.first().addresses.size(), 1);
    QCOMPARE(result.people.first().addresses.first().city, u"Oslo"_qs);
    QCOMPARE(result.skippedLines, 0);
}

void TestVCardReader::addressBookFiles()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(u"contacts.vcf"_qs);
    const QString empty = dir.filePath(u"notes.txt"_qs);
    QFile file(good);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\nN:Doe;John\nEND:VCARD\nBEGIN:VCARD\nN:Roe;Jane\nEND:VCARD\n");
    file.close();
    QFile other(empty);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("just some text\n");
    other.close();

    VLAddressBook book;
    // Refusals come first, while the book is empty, so that files() can show that none of them was
    // listed.
    const VLAddressBook::AddOutcome refused = book.addFile(empty);
    QVERIFY(!refused.added);
    QVERIFY2(refused.message.contains(u"holds no address cards"_qs), qPrintable(refused.message));
    QVERIFY(!book.addFile(dir.filePath(u"missing.vcf"_qs)).added);
    QVERIFY(!book.addFile(dir.path()).added);
    QVERIFY(book.files().isEmpty());

    const VLAddressBook::AddOutcome added = book.addFile(good);
    QVERIFY(added.added);
    QCOMPARE(added.people, 2);
    QCOMPARE(book.people().size(), 2);
    // The path is in the stored settings by now; the second book below has nothing else to go by.
    QCOMPARE(m_env->defaults().objectForKey(VLSettingsKeys::addressBookFiles).toStringList(), QStringList{good});
    // Adding it again reads it again but lists it once.
    QVERIFY(book.addFile(good).added);
    QCOMPARE(book.files(), QStringList{good});
    QCOMPARE(book.people().size(), 2);

    // A book made later (the next start) finds the remembered file; a file that went away is named.
    VLAddressBook later;
    later.reload();
    QCOMPARE(later.people().size(), 2);
    QVERIFY(QFile::remove(good));
    later.reload();
    // A lost file takes its people with it but stays in the list, with one problem, until
    // removeFile() takes it out.
    QCOMPARE(later.people().size(), 0);
    QCOMPARE(later.problems().size(), 1);
    QCOMPARE(later.files(), QStringList{good});
    later.removeFile(good);
    QVERIFY(later.files().isEmpty());
}

QTEST_GUILESS_MAIN(TestVCardReader)
#include "tst_vcardreader.moc"
