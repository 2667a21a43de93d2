/*
 * Builds a mailto URI from a message, runs xdg-email with it and reports the result through one
 * signal. A failure before the program runs is reported inside `compose`, while a later one
 * arrives through the process's own signal once control is back in the event loop. Both paths show
 * the fallback alert first and emit `finished(false)` after it.
 */
#include "VLMailComposer.h"

#include "VLAlert.h"
#include "VLLog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {
// RFC 3986 unreserved characters stay; every other byte of the UTF-8 text is percent-encoded, so the URI is plain
// ASCII without a single shell or `echo` metacharacter.
QByteArray encodeField(const QString& text)
{
    // RFC 6068: line breaks in a body are CRLF.
    QString normalised = text;
    // CRLF must be folded first: were a lone CR replaced before it, "\r\n" would become two line
    // breaks. So "a\r\nb\rc" passes through "a\nb\nc" and leaves as "a%0D%0Ab%0D%0Ac".
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The second argument names extra bytes to encode, so a tilde leaves as %7E.
    return normalised.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~"));
}
} // namespace

VLMailComposer::VLMailComposer(QObject* parent)
    : QObject(parent)
{}

VLMailComposer::~VLMailComposer() = default;

VLMailComposer* VLMailComposer::sharedComposer()
{
    // The application object is the parent and deletes the composer with itself, so the first call
    // belongs after the application has been created.
    static VLMailComposer* composer = new VLMailComposer(QCoreApplication::instance());
    return composer;
}

QString VLMailComposer::mailtoUri(const QString& subject, const QString& body)
{
    QByteArray uri("mailto:");
    QList<QByteArray> fields;
    if (!subject.isEmpty()) {
        fields.append("subject=" + encodeField(subject));
    }
    if (!body.isEmpty()) {
        fields.append("body=" + encodeField(body));
    }
    if (!fields.isEmpty()) {
        // Subject "Hi" and body "a b" give "mailto:?subject=Hi&body=a%20b"; with both empty the
        // bare "mailto:" remains.
        uri += '?' + fields.join('&');
    }
    return QString::fromLatin1(uri);
}

QStringList VLMailComposer::arguments(const Message& message)
{
    QStringList arguments;
    if (!message.attachmentPath.isEmpty()) {
        arguments << QStringLiteral("--attach") << message.attachmentPath;
    }
    arguments << mailtoUri(message.subject, message.body);
    return arguments;
}

// On a false return `finished(false)` has already been emitted, so a caller that handles both must
// not count the failure twice.
bool VLMailComposer::compose(const Message& message)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        showFallback(message, tr("The program xdg-email (from xdg-utils) was not found."));
        Q_EMIT finished(false);
        return false;
    }
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments(message));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The child reads end of file at once instead of sharing this program's standard input.
    process->setStandardInputFile(QProcess::nullDevice());
    // The mail client may keep xdg-email waiting until it quits: the outcome is taken whenever it comes.
    connect(process, &QProcess::finished, this, [this, process, message](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        const bool ok = status == QProcess::NormalExit && exitCode == 0;
        if (!ok) {
            showFallback(message, status == QProcess::NormalExit
                                      ? tr("xdg-email ended with the error code %1.").arg(exitCode)
                                      : tr("xdg-email ended abnormally."));
        }
        Q_EMIT finished(ok);
    });
    process->start();
    if (!process->waitForStarted()) {
        const QString reason = tr("xdg-email could not be started: %1").arg(process->errorString());
        // Cuts the handler above off, so this message cannot get a second alert or a second
        // `finished`.
        process->disconnect(this);
        process->deleteLater();
        showFallback(message, reason);
        Q_EMIT finished(false);
        return false;
    }
    return true;
}

void VLMailComposer::showFallback(const Message& message, const QString& reason)
{
    const QString mailto = mailtoUri(message.subject, message.body);
    VLLog::write(QStringLiteral("The mail could not be handed to the mail application: ") + reason);
    QString informative = reason + QStringLiteral("\n\n") +
                          tr("Open the address below in your mail application to write the message yourself.");
    if (!message.attachmentPath.isEmpty()) {
        informative += QStringLiteral("\n\n") + tr("Attach the file:") + QStringLiteral("\n") + message.attachmentPath;
    }
    VLAlert::Request request{
        VLAlert::Style::Warning, tr("The mail could not be handed to your mail application."), informative, {tr("OK")}};
    request.detailedText = mailto;
    VLAlert::run(request);
}
