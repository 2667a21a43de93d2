// The mail hand-off through Debian's own xdg-email script, its mailer pointed (through MAILER, which the script
// honours before any desktop's) at a command that records what it is given: the message must reach the mail program
// as we built it, whatever the script does to it on the way.

#include "VLAlert.h"
#include "VLMailComposer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {
// A description with everything a shell, `echo` or a URI reader would trip over.
const QString kHostile =
    QStringLiteral("Quote \" backslash \\ stop \\c dollar $HOME `tick` & amp=1 ? newline\n m\u00fcller \u20ac 100%");

// The value of `field` in a mailto URI, percent-decoded, with RFC 6068's CRLF line breaks back as LF.
QString mailtoField(const QString& mailto, const QString& field)
{
    for (const QString& pair : mailto.mid(mailto.indexOf(u'?') + 1).split(u'&')) {
        if (pair.startsWith(field + u'=')) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(field.size() + 1).toLatin1()))
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        }
    }
    return {};
}
} // namespace

class TestXdgEmail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void handOver_data();
    void handOver();

private:
    QTemporaryDir m_dir;
    QString m_record;
};

void TestXdgEmail::initTestCase()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (script.isEmpty()) {
        QSKIP("xdg-email is not installed (package xdg-utils)");
    }
    m_record = m_dir.filePath(QStringLiteral("mailer-arguments"));
    const QString mailer = m_dir.filePath(QStringLiteral("mailer"));
    QFile file(mailer);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(m_record) + "'\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("MAILER", QFile::encodeName(mailer));
    // No desktop of the host's gets a say, nor a hook of its own.
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"}) {
        qunsetenv(name);
    }
}

void TestXdgEmail::handOver_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("attach");
    QTest::newRow("body") << QStringLiteral("Invoice for Acme") << kHostile << false;
    QTest::newRow("attachment, hostile subject") << kHostile << QString() << true;
    QTest::newRow("nothing but an attachment") << QString() << QString() << true;
}

void TestXdgEmail::handOver()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(bool, attach);
    QFile::remove(m_record);
    VLAlert::clearShownAlerts();
    VLMailComposer::Message message{subject, body, QString()};
    if (attach) {
        // A folder and a name with blanks and non-ASCII, as a user's may have.
        const QString folder = m_dir.filePath(QStringLiteral("M\u00e4il folder"));
        QVERIFY(QDir().mkpath(folder));
        message.attachmentPath = folder + QStringLiteral("/Invoice 2024-7.pdf");
        QFile pdf(message.attachmentPath);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n");
    }
    VLMailComposer composer;
    QSignalSpy finished(&composer, &VLMailComposer::finished);
    QVERIFY(composer.compose(message));
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(VLAlert::shownAlerts().isEmpty());

    QFile recorded(m_record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QString mailto = QString::fromUtf8(recorded.readAll());
    // Our URI arrives unchanged; the script only appends the attachment as a field of its own.
    const QString ours = VLMailComposer::mailtoUri(subject, body);
    QVERIFY2(mailto.startsWith(ours), qPrintable(mailto));
    QCOMPARE(mailtoField(mailto, QStringLiteral("subject")), subject);
    QCOMPARE(mailtoField(mailto, QStringLiteral("body")), body);
    if (attach) {
        QCOMPARE(mailtoField(mailto, QStringLiteral("attach")), message.attachmentPath);
        QCOMPARE(mailto.count(QStringLiteral("attach=")), 1);
    } else {
        QCOMPARE(mailto, ours);
    }
}

QTEST_GUILESS_MAIN(TestXdgEmail)
#include "tst_xdgemail.moc"
