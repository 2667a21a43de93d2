#include "VLApplicationService.h"

#include "VLDataFolderLock.h"
#include "VLLog.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

// org.freedesktop.Application on the service's object. Each call is answered at once; the service acts on it on
// the next turn of the event loop.
class VLApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit VLApplicationAdaptor(VLApplicationService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
    {}

public Q_SLOTS:
    void Activate(const QVariantMap& platformData) { m_service->deliverActivate(platformData); }
    void Open(const QStringList& uris, const QVariantMap& platformData) { m_service->deliverOpen(uris, platformData); }
    // The trailing message is Qt's, not part of the bus signature: it lets the call be answered with an error.
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData,
                        const QDBusMessage& message)
    {
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
        // The application offers no actions.
        message.setDelayedReply(true);
        m_service->m_connection.send(
            message.createErrorReply(QDBusError::NotSupported, QStringLiteral("No such action: %1").arg(actionName)));
    }

private:
    VLApplicationService* m_service;
};

namespace {
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// What a launcher puts into the platform data so that the running instance may raise its window.
QVariantMap platformDataFromEnvironment()
{
    QVariantMap data;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty()) {
        data.insert(QStringLiteral("activation-token"), token);
    }
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty()) {
        data.insert(QStringLiteral("desktop-startup-id"), startupId);
    }
    return data;
}

// The Wayland platform raises a window with the token it finds in the environment when asked to activate it.
void adoptActivationToken(const QVariantMap& platformData)
{
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    }
}
} // namespace

QString VLApplicationService::objectPath(const QString& serviceName)
{
    QString path = serviceName;
    path.replace(u'.', u'/');
    path.replace(u'-', u'_');
    return u'/' + path;
}

QString VLApplicationService::pathFromArgument(const QString& argument)
{
    // A URI has a scheme and "://" (or is a "file:" one); anything else is a path, even with a colon in its name.
    static const QRegularExpression uri(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]*://)"));
    if (uri.match(argument).hasMatch()) {
        const QUrl url(argument);
        return url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath() : QString();
    }
    if (argument.isEmpty()) {
        return {};
    }
    return QFileInfo(argument).absoluteFilePath();
}

VLApplicationService::VLApplicationService(const QString& serviceName, QObject* parent)
    : VLApplicationService(serviceName, QDBusConnection::sessionBus(), parent)
{}

VLApplicationService::VLApplicationService(const QString& serviceName, const QDBusConnection& connection,
                                           QObject* parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_connection(connection)
{
    new VLApplicationAdaptor(this);
}

VLApplicationService::~VLApplicationService()
{
    releaseName();
}

void VLApplicationService::releaseName()
{
    if (m_ownsName) {
        m_connection.unregisterService(m_serviceName);
        m_ownsName = false;
    }
    if (m_exported) {
        m_connection.unregisterObject(objectPath(m_serviceName));
        m_exported = false;
    }
}

VLApplicationService::Outcome VLApplicationService::start(const QStringList& arguments, VLDataFolderLock* lock)
{
    m_errorString.clear();
    m_paths.clear();
    for (const QString& argument : arguments) {
        const QString path = pathFromArgument(argument);
        if (path.isEmpty()) {
            VLLog::write(QStringLiteral("Not a local file, ignored: %1").arg(argument));
        } else {
            m_paths.append(path);
        }
    }
    const bool busUsable = m_connection.isConnected() && m_connection.interface();
    const auto noBus = [this] {
        return m_connection.lastError().isValid() ? m_connection.lastError().message()
                                                  : QStringLiteral("not connected to the session bus");
    };

    // The data first: only the process that holds it may take requests.
    if (!lock || lock->tryLock()) {
        if (!busUsable) {
            m_errorString = noBus();
            return Outcome::Unnamed;
        }
        return claimName();
    }
    if (!lock->heldByAnotherProcess()) {
        m_errorString = lock->failureReason();
        return Outcome::Refused;
    }
    if (!busUsable) {
        m_errorString = QStringLiteral("it cannot be reached without a session bus: ") + noBus();
        return Outcome::Refused;
    }

    // Another process holds the data. It claims its name just after it took the lock: wait a little for one that is
    // starting, and take the lock after all when the holder has gone meanwhile.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const Holder holder = holderOnTheBus(lock->holderProcessId());
        if (!holder.name.isEmpty()) {
            if (holder.name != m_serviceName && m_paths.isEmpty()) {
                // A plain start does not bring another program forward in its place: the user is told instead.
                m_errorString = QStringLiteral("the other build of Tarnwick has the job data");
                return Outcome::Refused;
            }
            bool ownerGone = false;
            if (handOff(holder, m_paths, ownerGone)) {
                return Outcome::HandedOff;
            }
            if (!ownerGone) {
                return Outcome::Refused;
            }
        }
        if (lock->tryLock()) {
            return claimName();
        }
        if (!lock->heldByAnotherProcess()) {
            m_errorString = lock->failureReason();
            return Outcome::Refused;
        }
        if (waited.hasExpired(m_holderWaitMs)) {
            m_errorString = QStringLiteral("the running Tarnwick does not take files on this session bus");
            return Outcome::Refused;
        }
        QThread::msleep(50);
    }
}

VLApplicationService::Outcome VLApplicationService::claimName()
{
    // The object is there before the name, so that a call arriving the moment we own the name finds it.
    if (!m_exported) {
        m_exported = m_connection.registerObject(objectPath(m_serviceName), this, QDBusConnection::ExportAdaptors);
        if (!m_exported) {
            m_errorString = QStringLiteral("cannot export %1").arg(objectPath(m_serviceName));
            return Outcome::Unnamed;
        }
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
        m_serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        return Outcome::First;
    }
    // Held by a process without the data (no Tarnwick takes the name before the lock): requests sent there are not
    // ours to answer, and this process runs without them.
    m_errorString =
        reply.isValid() ? QStringLiteral("%1 is owned by another process").arg(m_serviceName) : reply.error().message();
    releaseName();
    return Outcome::Unnamed;
}

VLApplicationService::Holder VLApplicationService::holderOnTheBus(qint64 pid) const
{
    if (pid <= 0) {
        return {};
    }
    for (const QString& name : QStringList{m_serviceName} + m_peerNames) {
        // The call goes to the connection that was asked, never to whoever owns the name a moment later.
        const QDBusReply<QString> owner = m_connection.interface()->serviceOwner(name);
        if (!owner.isValid()) {
            continue;
        }
        const QDBusReply<uint> ownerPid = m_connection.interface()->servicePid(owner.value());
        if (ownerPid.isValid() && qint64(ownerPid.value()) == pid) {
            return {name, owner.value()};
        }
    }
    return {};
}

bool VLApplicationService::handOff(const Holder& holder, const QStringList& paths, bool& ownerGone)
{
    const QString path = objectPath(holder.name);
    QDBusMessage call;
    if (paths.isEmpty()) {
        call =
            QDBusMessage::createMethodCall(holder.connection, path, applicationInterface, QStringLiteral("Activate"));
        call << platformDataFromEnvironment();
    } else {
        QStringList uris;
        for (const QString& path : paths) {
            uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        }
        call = QDBusMessage::createMethodCall(holder.connection, path, applicationInterface, QStringLiteral("Open"));
        call << uris << platformDataFromEnvironment();
    }
    const QDBusMessage reply = m_connection.call(call, QDBus::Block);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    const QString error = reply.errorName();
    ownerGone = error == QDBusError::errorString(QDBusError::ServiceUnknown) ||
                error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
    m_errorString = QStringLiteral("%1: %2").arg(error, reply.errorMessage());
    return false;
}

void VLApplicationService::deliverOpen(const QStringList& uris, const QVariantMap& platformData)
{
    adoptActivationToken(platformData);
    QStringList paths;
    for (const QString& uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        } else {
            VLLog::write(QStringLiteral("Not a local file, ignored: %1").arg(uri));
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            if (paths.isEmpty()) {
                Q_EMIT activateRequested();
            } else {
                Q_EMIT openFilesRequested(paths);
            }
        },
        Qt::QueuedConnection);
}

void VLApplicationService::deliverActivate(const QVariantMap& platformData)
{
    adoptActivationToken(platformData);
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT activateRequested(); }, Qt::QueuedConnection);
}

#include "VLApplicationService.moc"
