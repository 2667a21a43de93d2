/*
 * Builds the settings store and temporary folder that a benchmark runs against. The constructor
 * registers the shipped values before it installs the store, and gives the same map to the shared
 * controller. The object keeps ownership of the store; the installed pointer is only borrowed.
 */
#include "VLBenchEnvironment.h"

#include <QDir>

VLBenchEnvironment::VLBenchEnvironment()
    : m_dir(QDir::tempPath() + QStringLiteral("/tarnwick-bench-XXXXXX"))
    , m_defaults(std::make_unique<VLUserDefaults>(QString()))
{
    const QVariantMap initial = VLUserDefaults::initialValuesFromResource();
    m_defaults->registerDefaults(initial);
    VLUserDefaults::setStandardUserDefaults(m_defaults.get());
    VLUserDefaultsController::sharedUserDefaultsController()->setInitialValues(initial);
    m_defaults->setObject(true, QStringLiteral("reportsShowDate"));
    m_defaults->setObject(true, QStringLiteral("reportsShowSeconds"));
    m_defaults->setObject(true, QStringLiteral("reportsShowNote"));
}

VLBenchEnvironment::~VLBenchEnvironment()
{
    // Runs before the members are destroyed, so the borrowed pointer is cleared while the store
    // still exists.
    VLUserDefaults::setStandardUserDefaults(nullptr);
}

QString VLBenchEnvironment::makeFolder(const QString& name) const
{
    const QString path = QDir(m_dir.path()).filePath(name);
    // Also succeeds when the folder exists, so a repeated name answers the same folder.
    QDir().mkpath(path);
    return path;
}
