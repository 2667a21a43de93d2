/*
 * Runs a private Xvfb process and learns its display number from the server's own output. start()
 * has to succeed before display() or xdotool() is of use, because m_display stays empty until
 * then. The destructor ends the process.
 */
#include "VLXvfb.h"

#include <QStandardPaths>

bool VLXvfb::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool VLXvfb::start(const QStringList& extraArguments, const QString& screen)
{
    // Standard output must carry the display number alone, so error output is kept apart and can
    // be quoted when start() fails.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("Xvfb"),
                    QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen} +
                        extraArguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // The display number arrives as one line once the server accepts connections.
    QByteArray line;
    // Output may come in pieces, so it is gathered up to the newline. The 10 s limit applies to
    // each wait; on a timeout or an early exit the loop ends and the number parse below fails.
    while (!line.contains('\n') && m_process.waitForReadyRead(10000)) {
        line += m_process.readAllStandardOutput();
    }
    bool ok = false;
    // "17\n" is trimmed to 17 and becomes ":17"; an empty line sets ok to false.
    const int number = line.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb did not tell its display: ") +
                  QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    m_display = u':' + QString::number(number);
    return true;
}

QString VLXvfb::xdotool(const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

VLXvfb::~VLXvfb()
{
    // Asks politely first and kills only after 5 s, then waits again so that the process is reaped
    // before m_process is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}
