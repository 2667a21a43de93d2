/*
 * Keeps the user's settings in two in-memory tables, stored values over registered defaults, and
 * writes changes of the stored ones through to an INI file. Typed readers all go through
 * objectForKey and convert what it finds, since a value loaded from the file is text. Writers
 * update memory first and signal afterwards, and only when the value a reader would get has
 * changed. The controller adds the "values." key paths on top, remembers the initial values for a
 * reset, and binds setters to keys through the same signal.
 */
#include "VLUserDefaults.h"

#include "VLPrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Not owned: whoever sets it must reset it to nullptr before deleting the store.
VLUserDefaults* g_replacement = nullptr;

const QString kValuesPrefix = QStringLiteral("values.");
} // namespace

VLUserDefaults::VLUserDefaults(const QString& path, QObject* parent)
    : QObject(parent)
{
    if (!path.isEmpty()) {
        // The settings hold the user's own address: folder and file are the user's alone whatever the umask. QSettings
        // would make both under the umask; the file made here, empty, keeps its mode through every save (QSaveFile
        // copies the mode of the file it replaces).
        VLPrivateFiles::makePrivateFolder(QFileInfo(path).absolutePath());
        // O_EXCL makes this succeed only when the file is missing; an existing one is left
        // untouched and open answers -1.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
        // Covers the file that was there before: a mode of 0644 becomes 0600.
        VLPrivateFiles::restrictToOwner(path);
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        const QStringList keys = m_settings->allKeys();
        // The only time values are read from the file. Edits made to it by another process later
        // do not reach m_stored.
        for (const QString& key : keys) {
            m_stored.insert(key, m_settings->value(key));
        }
    }
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
VLUserDefaults::~VLUserDefaults() = default;

QString VLUserDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tarnwick/Tarnwick.conf");
}

VLUserDefaults* VLUserDefaults::standardUserDefaults()
{
    if (g_replacement) {
        return g_replacement;
    }
    // Made only when no replacement is set, so a test that installs its own store first never
    // opens the user's file. It is not deleted at exit.
    static auto* defaults = new VLUserDefaults(standardPath());
    return defaults;
}

void VLUserDefaults::setStandardUserDefaults(VLUserDefaults* defaults)
{
    g_replacement = defaults;
}

QVariant VLUserDefaults::objectForKey(const QString& key) const
{
    auto stored = m_stored.constFind(key);
    if (stored != m_stored.constEnd()) {
        return *stored;
    }
    // A key in neither table gives an invalid QVariant, which the typed readers turn into false,
    // 0, 0.0 or an empty string.
    return m_registered.value(key);
}

bool VLUserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) {
        // INI files give every value back as text.
        const QString s = v.toString().trimmed().toLower();
        // Text that is no whole number converts to 0, so "2" is true while "no", "off" and "" are
        // false.
        return s == u"true" || s == u"yes" || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 VLUserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok) {
        return i;
    }
    // Reached when the value does not convert as a whole number, such as the text "12.7", which
    // becomes 12. The limits lie just inside the qint64 range, about 9.22e18, because casting a
    // double beyond it is undefined; NaN fails the comparison too.
    const double d = v.toDouble(&ok);
    if (ok && d > -9.2e18 && d < 9.2e18) {
        return qint64(d);
    }
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == u"true") {
            return 1;
        }
    }
    return 0;
}

double VLUserDefaults::doubleForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

QString VLUserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (!v.isValid() || v.isNull()) {
        return QString();
    }
    return v.toString();
}

void VLUserDefaults::setObject(const QVariant& value, const QString& key)
{
    // Storing "nothing" means going back to the registered default, so an invalid value never
    // enters m_stored.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // The effective value, not just the stored one: storing 5 over a registered 5 is saved but
    // sends no signal.
    const QVariant before = objectForKey(key);
    m_stored.insert(key, value);
    if (m_settings) {
        m_settings->setValue(key, value);
    }
    if (before != value) {
        Q_EMIT valueChanged(key);
    }
}

void VLUserDefaults::removeObjectForKey(const QString& key)
{
    // A key with only a registered value has nothing to remove, and its default stays.
    if (!m_stored.contains(key)) {
        return;
    }
    const QVariant before = objectForKey(key);
    m_stored.remove(key);
    if (m_settings) {
        m_settings->remove(key);
    }
    // Compared with what now shows through from the registered defaults; if that equals the
    // removed value, readers see no change.
    if (before != objectForKey(key)) {
        Q_EMIT valueChanged(key);
    }
}

void VLUserDefaults::registerDefaults(const QVariantMap& values)
{
    QStringList changed;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // A stored value hides the registered one, so a new default for such a key changes nothing
        // a reader sees.
        if (!m_stored.contains(it.key()) && m_registered.value(it.key()) != it.value()) {
            changed.append(it.key());
        }
        m_registered.insert(it.key(), it.value());
    }
    // Signals wait until the whole map is registered, so a handler that reads another key already
    // gets its new default.
    for (const QString& key : std::as_const(changed)) {
        Q_EMIT valueChanged(key);
    }
}

void VLUserDefaults::synchronize()
{
    if (m_settings) {
        // QSettings may pick up outside changes here, but m_stored is not refilled from it.
        m_settings->sync();
    }
}

QMetaObject::Connection VLUserDefaults::connectKey(const QString& key, const QObject* context,
                                                   std::function<void()> handler)
{
    // The signal carries every key, so each connection filters for its own. Passing the context
    // makes Qt drop the connection when that object is destroyed.
    return connect(this, &VLUserDefaults::valueChanged, context, [key, handler = std::move(handler)](const QString& k) {
        if (k == key) {
            handler();
        }
    });
}

QVariantMap VLUserDefaults::initialValuesFromResource(const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Malformed JSON, or a top level that is not an object, gives an empty map, just like a
    // resource that cannot be opened.
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

void VLUserDefaults::registerInitialValues()
{
    const QVariantMap initial = initialValuesFromResource();
    VLUserDefaultsController* controller = VLUserDefaultsController::sharedUserDefaultsController();
    controller->setInitialValues(initial);
    // Registered defaults belong to one store: a replacement installed after this call starts
    // without them.
    controller->defaults()->registerDefaults(initial);
}

VLUserDefaultsController::VLUserDefaultsController(VLUserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{}

VLUserDefaultsController* VLUserDefaultsController::sharedUserDefaultsController()
{
    static VLUserDefaultsController* shared = nullptr;
    VLUserDefaults* current = VLUserDefaults::standardUserDefaults();
    if (!shared) {
        // The pointer is brought up to date only inside this function, so after a swap the
        // controller keeps using the old store until someone asks for it again.
        shared = new VLUserDefaultsController(current);
    } else if (shared->m_defaults != current) {
        // A test swapped the store: follow it, keeping the initial values.
        shared->m_defaults = current;
    }
    return shared;
}

VLUserDefaults* VLUserDefaultsController::defaults() const
{
    return m_defaults;
}

QString VLUserDefaultsController::keyFromKeyPath(const QString& keyPath)
{
    // "values.dateFormat" gives "dateFormat". A path without the prefix gives an empty string, as
    // does "values." alone, and callers treat both as no key.
    if (!keyPath.startsWith(kValuesPrefix)) {
        return QString();
    }
    return keyPath.mid(kValuesPrefix.size());
}

QVariant VLUserDefaultsController::valueForKeyPath(const QString& keyPath) const
{
    const QString key = keyFromKeyPath(keyPath);
    return key.isEmpty() ? QVariant() : m_defaults->objectForKey(key);
}

void VLUserDefaultsController::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    const QString key = keyFromKeyPath(keyPath);
    // A path without a key is ignored silently, with no signal.
    if (!key.isEmpty()) {
        m_defaults->setObject(value, key);
    }
}

bool VLUserDefaultsController::boolForKeyPath(const QString& keyPath) const
{
    const QString key = keyFromKeyPath(keyPath);
    return !key.isEmpty() && m_defaults->boolForKey(key);
}

qint64 VLUserDefaultsController::integerForKeyPath(const QString& keyPath) const
{
    const QString key = keyFromKeyPath(keyPath);
    return key.isEmpty() ? 0 : m_defaults->integerForKey(key);
}

double VLUserDefaultsController::doubleForKeyPath(const QString& keyPath) const
{
    const QString key = keyFromKeyPath(keyPath);
    return key.isEmpty() ? 0.0 : m_defaults->doubleForKey(key);
}

QString VLUserDefaultsController::stringForKeyPath(const QString& keyPath) const
{
    const QString key = keyFromKeyPath(keyPath);
    return key.isEmpty() ? QString() : m_defaults->stringForKey(key);
}

QVariantMap VLUserDefaultsController::initialValues() const
{
    return m_initialValues;
}

void VLUserDefaultsController::setInitialValues(const QVariantMap& values)
{
    m_initialValues = values;
}

void VLUserDefaultsController::revertToInitialValues()
{
    for (auto it = m_initialValues.constBegin(); it != m_initialValues.constEnd(); ++it) {
        // Only stored values go; the initial values come back through the store's registered
        // defaults, so they must be registered there as well. Signals go out key by key, so a
        // handler may run while later keys still hold their old values.
        m_defaults->removeObjectForKey(it.key());
    }
}

QMetaObject::Connection VLUserDefaultsController::bind(const QString& keyPath, const QObject* context,
                                                       std::function<void(const QVariant&)> setter)
{
    const QString key = keyFromKeyPath(keyPath);
    // The setter is not called at all for such a path, and the returned connection is an invalid
    // one.
    if (key.isEmpty()) {
        return {};
    }
    // Called before the connection is made, so a change the setter itself makes to the key here
    // does not call it again.
    setter(m_defaults->objectForKey(key));
    // The binding stays with the store that is current now; it does not follow the controller to a
    // replaced one.
    VLUserDefaults* defaults = m_defaults;
    return defaults->connectKey(key, context,
                                [defaults, key, setter = std::move(setter)] { setter(defaults->objectForKey(key)); });
}

// Compiled here rather than with the other classes' meta-objects, so that a program that needs only this class
// (tarnwick-report) does not link them all, and the libraries they need.
#include "moc_VLUserDefaults.cpp"
