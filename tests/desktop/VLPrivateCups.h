#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A print server of the test's own: cupsd with its configuration, spool and logs in a temporary folder, listening on
// a socket there and nowhere else. It runs in a mount namespace of its own in which that configuration is bind-mounted
// over /etc/cups, because the PDF backend reads its settings from there; the system's printing setup is left alone.
// The backend writes its files into outputFolder(). Needs root (the PDF backend refuses to run otherwise).
class VLPrivateCups
{
public:
    VLPrivateCups() = default;
    ~VLPrivateCups();
    VLPrivateCups(const VLPrivateCups&) = delete;
    VLPrivateCups& operator=(const VLPrivateCups&) = delete;

    // Why this machine cannot run it (a missing program, not root), or empty.
    static QString unavailableReason();
    // Starts the server; false with error() set when it does not answer.
    bool start();
    // Adds the PDF queue `name`, enabled and accepting jobs, and makes it the server's default.
    bool addPdfQueue(const QString& name);
    // Waits until no job is pending or processing; false when some still are after `timeoutMs`.
    bool waitUntilIdle(int timeoutMs);

    // The CUPS_SERVER value that reaches this server.
    QString socketPath() const;
    QString outputFolder() const;
    QString error() const { return m_error; }
    // The server's error log, for a failure message.
    QString log() const;

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_error;
};
