/*
 * Runs a print server apart from the system's own, with a queue that turns print jobs into PDF
 * files. Configuration, spool, logs, socket and output all lie in one folder, m_dir, and the
 * client commands reach the server through the socket there. A caller first asks whether the
 * needed programs are present, then starts the server, adds a queue, prints, and waits for the
 * jobs to drain before reading the output folder. Failed steps return false and leave their reason
 * in m_error. Destruction stops the server.
 */
#include "VLPrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {
// Checked for presence here, but never passed on: the queue names the backend by its cups-pdf:/
// URI. The PPD below is also handed to lpadmin.
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

// Compares the count with the UTF-8 bytes, not the QString length: "é" is one QChar but two bytes.
bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// The program's path: on PATH, or in the system folders a user's PATH may leave out (cupsd and lpadmin live there).
QString programPath(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty()
               ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : found;
}
} // namespace

// Reports the first obstacle found; an empty string means that none was.
QString VLPrivateCups::unavailableReason()
{
    for (const char* program : {"cupsd", "lpadmin", "lpstat", "unshare", "setpriv", "gs"}) {
        if (programPath(QString::fromLatin1(program)).isEmpty()) {
            return QStringLiteral("%1 is not installed (packages cups, cups-client, ghostscript)")
                .arg(QString::fromLatin1(program));
        }
    }
    if (!QFileInfo::exists(kBackend) || !QFileInfo::exists(kPpd)) {
        return QStringLiteral("the cups-pdf backend is not installed (package printer-driver-cups-pdf)");
    }
    if (::geteuid() != 0) {
        return QStringLiteral("the cups-pdf backend runs only as root");
    }
    return {};
}

// Returns true once the server has answered a client, not merely when its process exists.
bool VLPrivateCups::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The filters run as the lp user and must reach the spool inside this folder.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // mkpath also creates parents, so "etc/ppd" yields the "etc" that receives the three
    // configuration files and is later mounted over /etc/cups.
    for (const char* folder :
         {"etc/ppd", "etc/ssl", "spool", "cache", "state", "log", "out", "anonymous", "pdf-spool"}) {
        QDir().mkpath(path(QString::fromLatin1(folder)));
    }
    // ServerRoot stays /etc/cups because cupsd sees the private "etc" folder there; the other
    // folders keep their real paths. The && chain stops at the first file that fails.
    const bool written =
        writeFile(path(QStringLiteral("etc/cupsd.conf")),
                  QStringLiteral("LogLevel info\nListen %1\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                                 "</Policy>\n")
                      .arg(socketPath())) &&
        writeFile(
            path(QStringLiteral("etc/cups-files.conf")),
            QStringLiteral("ServerRoot /etc/cups\nRequestRoot %1\nCacheDir %2\nStateDir %3\nAccessLog %4/access_log\n"
                           "ErrorLog %4/error_log\nPageLog %4/page_log\nPrintcap %3/printcap\nSystemGroup root\n")
                .arg(path(QStringLiteral("spool")), path(QStringLiteral("cache")), path(QStringLiteral("state")),
                     path(QStringLiteral("log")))) &&
        writeFile(path(QStringLiteral("etc/cups-pdf.conf")),
                  QStringLiteral("Out %1\nAnonDirName %2\nSpool %3\nLog %4\nGrp root\nUserUMask 0022\n")
                      .arg(outputFolder(), path(QStringLiteral("anonymous")), path(QStringLiteral("pdf-spool")),
                           path(QStringLiteral("log"))));
    if (!written) {
        m_error = QStringLiteral("could not write the configuration");
        return false;
    }
    // setpriv, unshare and sh each exec the next, so the process is cupsd itself and stops on SIGTERM; it is also
    // sent one should this process die without stopping it.
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // The bind mount lives in a mount namespace of its own, so the rest of the system keeps its
    // /etc/cups. After the script, "sh" fills $0, the "etc" folder $1 and the cupsd path $2.
    m_server.start(programPath(QStringLiteral("setpriv")),
                   {QStringLiteral("--pdeathsig"), QStringLiteral("TERM"), programPath(QStringLiteral("unshare")),
                    QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                    QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount --bind \"$1\" /etc/cups && exec \"$2\" -f -c /etc/cups/cupsd.conf -s "
                                   "/etc/cups/cups-files.conf"),
                    QStringLiteral("sh"), path(QStringLiteral("etc")), programPath(QStringLiteral("cupsd"))});
    // This confirms setpriv alone; a failure further along the chain shows up as an ended process
    // in the loop below.
    if (!m_server.waitForStarted(10000)) {
        m_error = m_server.errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_server.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("cupsd stopped: ") + QString::fromLocal8Bit(m_server.readAll()) + log();
            return false;
        }
        // The socket is tested first, so no lpstat is launched before there is something to
        // connect to.
        if (QFileInfo::exists(socketPath()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")})) {
            return true;
        }
        QThread::msleep(50);
    }
    // Replaces whatever a failed lpstat attempt left in m_error.
    m_error = QStringLiteral("cupsd did not answer: ") + log();
    return false;
}

// The -E must follow -p: there it enables the queue and lets it accept jobs, whereas before it
// would ask for encryption. The second call makes the queue the default, and runs only if the
// first succeeded.
bool VLPrivateCups::addPdfQueue(const QString& name)
{
    // Debian's default renderer for PostScript queues (Ghostscript) turns the embedded TrueType fonts into Type 3
    // fonts whose text no reader gets back; the queue renders with pdftocairo, as Debian's cups-pdf notes suggest,
    // so that the PDF it writes keeps its text.
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                QStringLiteral("-P"), kPpd, QStringLiteral("-o"),
                QStringLiteral("pdftops-renderer-default=pdftocairo")}) &&
           run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
}

// Idle means that lpstat -o prints nothing. The output is looked at before the deadline, so even a
// timeout of 0 gets one query.
bool VLPrivateCups::waitUntilIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QString pending;
    while (run(QStringLiteral("lpstat"), {QStringLiteral("-o")}, &pending)) {
        if (pending.trimmed().isEmpty()) {
            return true;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("jobs still pending: ") + pending;
            return false;
        }
        QThread::msleep(100);
    }
    // Reached only when lpstat itself failed; run() has already set m_error.
    return false;
}

// Shared by the Listen directive, the readiness test and each client's -h, which must all agree.
QString VLPrivateCups::socketPath() const
{
    return path(QStringLiteral("state/cups.sock"));
}

QString VLPrivateCups::outputFolder() const
{
    return path(QStringLiteral("out"));
}

// Empty when the log cannot be opened, for instance if cupsd ended before creating it.
QString VLPrivateCups::log() const
{
    QFile file(path(QStringLiteral("log/error_log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// Puts -h and the socket ahead of the arguments, so {"-r"} becomes "lpstat -h <socket> -r" and
// asks this server. On failure, output is left untouched.
bool VLPrivateCups::run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.start(programPath(program), QStringList{QStringLiteral("-h"), socketPath()} + arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
                  QString::fromLocal8Bit(process.readAllStandardError());
        // Matters after a timeout, when the program may still be running; the short wait lets it
        // end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    return true;
}

// Runs before the members are destroyed, so cupsd is stopped while m_dir still exists. It gets 5
// seconds to end on SIGTERM before being killed.
VLPrivateCups::~VLPrivateCups()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}
