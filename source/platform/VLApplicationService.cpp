#include "VLApplicationService.h"

#include "VLLog.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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

VLApplicationService::Outcome VLApplicationService::start(const QStringList& arguments)
{
    m_errorString.clear();
    if (!m_connection.isConnected() || !m_connection.interface()) {
        m_errorString =
            m_connection.lastError().isValid() ? m_connection.lastError().message() : QStringLiteral("no session bus");
        return Outcome::NoBus;
    }
    QStringList paths;
    for (const QString& argument : arguments) {
        const QString path = pathFromArgument(argument);
        if (path.isEmpty()) {
            VLLog::write(QStringLiteral("Not a local file, ignored: %1").arg(argument));
        } else {
            paths.append(path);
        }
    }

    // The object is there before the name, so that a call arriving the moment we own the name finds it.
    if (!m_exported) {
        m_exported = m_connection.registerObject(objectPath(m_serviceName), this, QDBusConnection::ExportAdaptors);
        if (!m_exported) {
            m_errorString = QStringLiteral("cannot export %1").arg(objectPath(m_serviceName));
            return Outcome::HandOffFailed;
        }
    }

    // Take the name, or hand off to whoever has it. An owner that quits between the two steps frees the name:
    // try again, a few times, rather than give up on a session that is merely busy starting and stopping.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_connection.interface()->registerService(m_serviceName, QDBusConnectionInterface::DontQueueService,
                                                      QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid()) {
            m_errorString = reply.error().message();
            releaseName();
            return Outcome::HandOffFailed;
        }
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsName = true;
            return Outcome::First;
        }
        bool ownerGone = false;
        if (handOff(paths, ownerGone)) {
            releaseName();
            return Outcome::HandedOff;
        }
        if (!ownerGone) {
            break;
        }
    }
    releaseName();
    return Outcome::HandOffFailed;
}

bool VLApplicationService::handOff(const QStringList& paths, bool& ownerGone)
{
    QDBusMessage call;
    if (paths.isEmpty()) {
        call = QDBusMessage::createMethodCall(m_serviceName, objectPath(m_serviceName), applicationInterface,
                                              QStringLiteral("Activate"));
        call << platformDataFromEnvironment();
    } else {
        QStringList uris;
        for (const QString& path : paths) {
            uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        }
        call = QDBusMessage::createMethodCall(m_serviceName, objectPath(m_serviceName), applicationInterface,
                                              QStringLiteral("Open"));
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
