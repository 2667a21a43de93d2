#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <memory>

// Plays the desktop's tray host (org.kde.StatusNotifierWatcher at /StatusNotifierWatcher) for tests and benchmarks. It
// lives in a thread of its own with a connection of its own, because Qt asks it whether a host is registered with a
// blocking call from the main thread.
class FakeStatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    struct Item
    {
        QString service;
        QString path;
    };

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList names;
        for (const Item& item : m_items) {
            names.append(item.service + item.path);
        }
        return names;
    }
    QList<Item> items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

    // Called in the watcher's thread.
    Q_INVOKABLE bool listen()
    {
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher")));
        return m_connection->isConnected() &&
               m_connection->registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                            QDBusConnection::ExportAllContents) &&
               m_connection->registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    Q_INVOKABLE void stop()
    {
        m_connection->unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_connection->unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    }

public Q_SLOTS:
    // An item names itself by a bus name (its object at /StatusNotifierItem) or by an object path on the caller's
    // connection.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        Item item = service.startsWith(QLatin1Char('/')) ? Item{message.service(), service}
                                                         : Item{service, QStringLiteral("/StatusNotifierItem")};
        {
            QMutexLocker lock(&m_mutex);
            m_items.append(item);
        }
        Q_EMIT StatusNotifierItemRegistered(item.service + item.path);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);

private:
    mutable QMutex m_mutex;
    QList<Item> m_items;
    std::unique_ptr<QDBusConnection> m_connection;
};

// The watcher in a thread of its own, listening from construction until destruction.
class VLFakeTrayHost
{
public:
    VLFakeTrayHost()
        : m_watcher(new FakeStatusNotifierWatcher)
    {
        m_watcher->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(m_watcher, &FakeStatusNotifierWatcher::listen, Qt::BlockingQueuedConnection,
                                  &m_listening);
    }
    ~VLFakeTrayHost()
    {
        QMetaObject::invokeMethod(m_watcher, &FakeStatusNotifierWatcher::stop, Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(m_watcher, &QObject::deleteLater);
        m_thread.quit();
        m_thread.wait();
    }
    VLFakeTrayHost(const VLFakeTrayHost&) = delete;
    VLFakeTrayHost& operator=(const VLFakeTrayHost&) = delete;

    bool isListening() const { return m_listening; }
    FakeStatusNotifierWatcher* watcher() const { return m_watcher; }

private:
    QThread m_thread;
    FakeStatusNotifierWatcher* m_watcher;
    bool m_listening = false;
};
