#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class QSettings;

// The user-defaults store: stored values over QSettings (INI), with a registration domain that answers every key
// without a stored value. Reads are served from memory, so readers may ask at every use without cost.
//
// `valueChanged(key)` fires after every change of a key's effective value through this object (set, remove, or a
// registration that changes an unset key); `connectKey` subscribes to one key, which is what bindings use.
class VLUserDefaults : public QObject
{
    Q_OBJECT

public:
    // `path` is the INI file; an empty path keeps the values in memory only (for tools and tests).
    explicit VLUserDefaults(const QString& path, QObject* parent = nullptr);
    ~VLUserDefaults() override;

    // The user's store, ~/.config/Tarnwick/Tarnwick.conf (XDG_CONFIG_HOME honoured), made on first use.
    static VLUserDefaults* standardUserDefaults();
    // Replaces the user's store (not owned; tests). nullptr returns to the default one.
    static void setStandardUserDefaults(VLUserDefaults* defaults);
    // The path of the user's store.
    static QString standardPath();

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;

    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Adds `values` to the registration domain (later registrations win).
    void registerDefaults(const QVariantMap& values);

    // Flushes stored values to disk.
    void synchronize();

    QMetaObject::Connection connectKey(const QString& key, const QObject* context, std::function<void()> handler);

    // The defaults shipped in the resource ":/InitialValues" (a JSON object), or an empty map when it is missing.
    static QVariantMap initialValuesFromResource(const QString& resourcePath = QStringLiteral(":/InitialValues"));
    // Registers the shipped defaults with the shared controller (what a reset returns to) and as the registration
    // domain of the user's store.
    static void registerInitialValues();

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QVariant> m_stored;
    QHash<QString, QVariant> m_registered;
};

// The shared user-defaults controller: key paths "values.KEY" over the user's store, the initial values that a
// reset returns to, and bindings from a key path to a setter.
class VLUserDefaultsController : public QObject
{
    Q_OBJECT

public:
    explicit VLUserDefaultsController(VLUserDefaults* defaults, QObject* parent = nullptr);

    // Over `VLUserDefaults::standardUserDefaults()`, made on first use; follows a replaced standard store.
    static VLUserDefaultsController* sharedUserDefaultsController();

    VLUserDefaults* defaults() const;

    // `keyPath` is "values." followed by the key; any other path answers an invalid QVariant.
    QVariant valueForKeyPath(const QString& keyPath) const;
    void setValueForKeyPath(const QVariant& value, const QString& keyPath);

    bool boolForKeyPath(const QString& keyPath) const;
    qint64 integerForKeyPath(const QString& keyPath) const;
    double doubleForKeyPath(const QString& keyPath) const;
    QString stringForKeyPath(const QString& keyPath) const;

    QVariantMap initialValues() const;
    void setInitialValues(const QVariantMap& values);
    // Removes the stored value of every key that has an initial value.
    void revertToInitialValues();

    // Calls `setter` with the current value now and after every change of the key path, while `context` lives.
    QMetaObject::Connection bind(const QString& keyPath, const QObject* context,
                                 std::function<void(const QVariant&)> setter);

    static QString keyFromKeyPath(const QString& keyPath);

private:
    VLUserDefaults* m_defaults;
    QVariantMap m_initialValues;
};
