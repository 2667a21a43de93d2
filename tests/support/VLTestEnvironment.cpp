/*
 * Redirects the process-wide state that the application reads (XDG folders, standard user
 * defaults, current clock, shown alerts) to objects owned by one test environment. The constructor
 * installs them and the destructor takes the defaults and the clock out again. Since these are
 * single global slots, one environment must be destroyed before the next is constructed, or the
 * older destructor clears what the newer one installed.
 */
#include "VLTestEnvironment.h"

#include "VLAlert.h"

#include <QDir>

VLTestEnvironment::VLTestEnvironment()
{
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    m_defaults = std::make_unique<VLUserDefaults>(QString());
    const QVariantMap initial = VLUserDefaults::initialValuesFromResource();
    m_defaults->registerDefaults(initial);
    // Only a raw pointer is handed over; m_defaults keeps the ownership, so the store must stay
    // alive for as long as it is installed.
    VLUserDefaults::setStandardUserDefaults(m_defaults.get());
    VLUserDefaultsController::sharedUserDefaultsController()->setInitialValues(initial);
    VLClock::setCurrent(&m_clock);
    VLAlert::clearShownAlerts();
}

VLTestEnvironment::~VLTestEnvironment()
{
    // The destructor body runs before the members are destroyed, so neither global pointer is left
    // aimed at a dead clock or store.
    VLClock::setCurrent(nullptr);
    VLUserDefaults::setStandardUserDefaults(nullptr);
}

QString VLTestEnvironment::dataHome() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

QString VLTestEnvironment::configHome() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QString VLTestEnvironment::applicationFolder() const
{
    return dataHome() + QStringLiteral("/Tarnwick");
}

// Starts from the host's environment, so PATH and the like survive, and insert() replaces the
// entries that must differ.
QProcessEnvironment VLTestEnvironment::programEnvironment(const QString& platform) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const QString noBus = QStringLiteral("unix:path=/nonexistent/tarnwick-test-bus");
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), noBus);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), noBus);
    return environment;
}
