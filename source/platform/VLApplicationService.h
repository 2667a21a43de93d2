#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// One running instance per session: the first process to start owns the application's name on the session bus and
// exports org.freedesktop.Application; a later start hands its files (or a plain activation) to that one and ends.
//
// `start` runs before anything touches the data folder. Its outcome tells the caller what to do:
// - HandedOff: another instance has the files now; the caller exits 0.
// - First: this process owns the name; `openFilesRequested` and `activateRequested` bring later starts' requests,
//   on a later turn of the event loop (never inside the bus call, so the caller may show alerts).
// - NoBus, HandOffFailed: no session bus, or an owner that did not take the files; the caller goes on and the data
//   folder's lock decides whether it may run.
//
// The name is taken without queueing; losing it to a process that started at the same moment hands off to that
// process, so two simultaneous starts never both run.
class VLApplicationService : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        First,
        HandedOff,
        NoBus,
        HandOffFailed
    };

    // The desktop ID of the application: also its .desktop file's name and its bus name.
    static QString defaultServiceName() { return QStringLiteral("app.tarnwick.Tarnwick"); }
    // The object path the desktop derives from a bus name: "/app/tarnwick/Tarnwick".
    static QString objectPath(const QString& serviceName);
    // A command-line argument as an absolute local path: a file:// URI is converted, a relative path is taken from
    // the current folder. Other URIs answer an empty string.
    static QString pathFromArgument(const QString& argument);

    explicit VLApplicationService(const QString& serviceName = defaultServiceName(), QObject* parent = nullptr);
    // On a connection of the caller's (tests); the default is the session bus.
    VLApplicationService(const QString& serviceName, const QDBusConnection& connection, QObject* parent = nullptr);
    ~VLApplicationService() override;

    // `arguments` are the files given on the command line (paths or file:// URIs).
    Outcome start(const QStringList& arguments);
    // Why the outcome is not First or HandedOff; empty otherwise.
    QString errorString() const { return m_errorString; }
    bool ownsName() const { return m_ownsName; }
    QString serviceName() const { return m_serviceName; }

Q_SIGNALS:
    // Absolute local paths, in the order given; a request without files is an activation instead.
    void openFilesRequested(const QStringList& paths);
    void activateRequested();

private:
    friend class VLApplicationAdaptor;
    void deliverOpen(const QStringList& uris, const QVariantMap& platformData);
    void deliverActivate(const QVariantMap& platformData);
    // Calls Open (or Activate without files) on the owner; false with `m_errorString` and `ownerGone` set on
    // failure.
    bool handOff(const QStringList& paths, bool& ownerGone);
    void releaseName();

    QString m_serviceName;
    QDBusConnection m_connection;
    bool m_exported = false;
    bool m_ownsName = false;
    QString m_errorString;
};
