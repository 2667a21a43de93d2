#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

class VLDataFolderLock;

// One running instance per data folder: the process that holds the data folder's lock owns the application's name on
// the session bus and exports org.freedesktop.Application; a later start hands its files (or a plain activation) to
// that process and ends.
//
// `start` takes the lock before it claims the name, so a process that does not hold the data never owns the name
// and never receives a later start's files. When another process holds the lock, the start looks for it on the bus
// under this build's name and the peers' names (the other builds that share the data folder), matched by the
// process id the lock records, and waits a few seconds for a holder that is still starting. Its outcome tells the
// caller what to do:
// - First: this process holds the data and owns the name; `openFilesRequested` and `activateRequested` bring later
//   starts' requests, on a later turn of the event loop (never inside the bus call, so the caller may show alerts).
// - Unnamed: this process holds the data, but there is no session bus or another process squats the name; the
//   caller runs without taking requests (`errorString` says why).
// - HandedOff: the process that holds the data has the files now, or was activated; the caller exits 0.
// - Refused: the data is another process's, which could not take the request (it answers on no name, or it is the
//   other build and there were no files to hand it), or the lock could not be made; the caller tells the user,
//   with the files that were not opened and `errorString`, and ends having touched nothing.
//
// Two starts at the same moment never both run: the lock elects one, the other hands off to it.
class VLApplicationService : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        First,
        Unnamed,
        HandedOff,
        Refused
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

    // The names of the other builds on the same data folder, which may hold it when this one starts.
    void setPeerNames(const QStringList& names) { m_peerNames = names; }
    // How long a start waits for the holder of the lock to appear on the bus (it claims its name just after taking
    // the lock) before it gives up.
    void setHolderWait(int milliseconds) { m_holderWaitMs = milliseconds; }

    // `arguments` are the files given on the command line (paths or file:// URIs). `lock` is the data folder's, not
    // yet taken; nullptr when there is no data folder (nothing to guard: the name is claimed when free).
    Outcome start(const QStringList& arguments, VLDataFolderLock* lock);
    // The local paths among the arguments of the last `start`, in order.
    QStringList paths() const { return m_paths; }
    // Why the outcome is not First or HandedOff; empty otherwise.
    QString errorString() const { return m_errorString; }
    bool ownsName() const { return m_ownsName; }
    QString serviceName() const { return m_serviceName; }
    // Gives the name up: from the start of the quit on, a later start must not hand files to this process.
    void release() { releaseName(); }

Q_SIGNALS:
    // Absolute local paths, in the order given; a request without files is an activation instead.
    void openFilesRequested(const QStringList& paths);
    void activateRequested();

private:
    friend class VLApplicationAdaptor;
    void deliverOpen(const QStringList& uris, const QVariantMap& platformData);
    void deliverActivate(const QVariantMap& platformData);
    // Exports the object and takes the name: First, or Unnamed when another process has it.
    Outcome claimName();
    struct Holder
    {
        QString name;       // the well-known name it owns, which gives the object path
        QString connection; // its unique connection name, where the call goes
    };
    // The owner among this build's and the peers' names that is process `pid`; an empty name when none is.
    Holder holderOnTheBus(qint64 pid) const;
    // Calls Open (or Activate without files) on the holder; false with `m_errorString` and `ownerGone` set on
    // failure.
    bool handOff(const Holder& holder, const QStringList& paths, bool& ownerGone);
    void releaseName();

    QString m_serviceName;
    QStringList m_peerNames;
    int m_holderWaitMs = 3000;
    QStringList m_paths;
    QDBusConnection m_connection;
    bool m_exported = false;
    bool m_ownsName = false;
    QString m_errorString;
};
