// A drop target in a process of its own, as a file manager is one: it asks for the drag's data only when the drop
// happens, so the data crosses the X server as a real selection transfer after the source has seen the button go up.
//
//   tarnwick_drop_receiver folder DESTINATION X Y W H   copies the dropped files into DESTINATION
//   tarnwick_drop_receiver trash X Y W H                moves them into the freedesktop.org home trash
//   tarnwick_drop_receiver directsave DESTINATION URI X Y W H
//                                                       takes the drag's Direct Save offer, as a file manager does:
//                                                       writes URI ("-": the suggested name in DESTINATION) onto the
//                                                       source's window and asks the source to write the file; on
//                                                       "F" copies the dropped files into DESTINATION instead
//
// It prints "ready" once its window is on screen, then one line of JSON per drop: the suggested file name, the
// Direct Save answer, the URIs and the files it made, and quits.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The protocol's first half on the receiving side: the drag's source window is the owner of the drag selection;
// its property holds the suggested name and gets the URI in its place. Answers the suggestion.
QByteArray putDestination(const QString& destination, const QString& uri)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return {};
    }
    const xcb_atom_t property = atom(connection, "XdndDirectSave0");
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, "XdndSelection")), nullptr);
    const xcb_window_t source = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, source, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    QByteArray suggested;
    if (reply && reply->format == 8) {
        suggested =
            QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    }
    std::free(reply);
    const QByteArray value =
        uri == u"-" ? QUrl::fromLocalFile(destination + u'/' + QString::fromUtf8(suggested)).toEncoded() : uri.toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, source, property, atom(connection, "text/plain"), 8,
                        uint32_t(value.size()), value.constData());
    xcb_flush(connection);
    return suggested;
}

class Receiver : public QWidget
{
public:
    Receiver(QString mode, QString destination, QString uri)
        : m_mode(std::move(mode))
        , m_destination(std::move(destination))
        , m_uri(std::move(uri))
    {
        setAcceptDrops(true);
        setWindowFlag(Qt::FramelessWindowHint);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // The offered types only: no data is asked for before the drop.
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        QByteArray suggested = data->data(QStringLiteral("application/x-kde-suggestedfilename"));
        QByteArray answer;
        if (m_mode == u"directsave" && data->hasFormat(QStringLiteral("XdndDirectSave0"))) {
            const QByteArray offered = putDestination(m_destination, m_uri);
            answer = data->data(QStringLiteral("XdndDirectSave0"));
            if (offered != suggested) {
                suggested = "the window's suggestion differs: " + offered;
            }
        }
        QJsonArray uris;
        QJsonArray made;
        // Direct Save done or refused for good: nothing more is asked for.
        const QByteArray list =
            answer == "S" || answer == "E" ? QByteArray() : data->data(QStringLiteral("text/uri-list"));
        for (const QByteArray& line : list.split('\n')) {
            const QByteArray uri = line.trimmed();
            if (uri.isEmpty() || uri.startsWith('#')) {
                continue;
            }
            uris.append(QString::fromUtf8(uri));
            const QString path = QUrl::fromEncoded(uri).toLocalFile();
            const QString file = m_mode == u"trash" ? trash(path) : copy(path);
            if (!file.isEmpty()) {
                made.append(file);
            }
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        const QJsonObject result{{QStringLiteral("suggested"), QString::fromUtf8(suggested)},
                                 {QStringLiteral("answer"), QString::fromLatin1(answer)},
                                 {QStringLiteral("uris"), uris},
                                 {QStringLiteral("made"), made}};
        std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        // The source hears that the drop is finished once this handler has returned.
        QTimer::singleShot(500, qApp, &QCoreApplication::quit);
    }

private:
    QString copy(const QString& path) const
    {
        const QString target = QDir(m_destination).filePath(QFileInfo(path).fileName());
        return QFile::copy(path, target) ? target : QString();
    }

    static QString trash(const QString& path)
    {
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
        QDir().mkpath(trash + QStringLiteral("/files"));
        QDir().mkpath(trash + QStringLiteral("/info"));
        const QString name = QFileInfo(path).fileName();
        QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        const QString target = trash + QStringLiteral("/files/") + name;
        if (!info.open(QIODevice::WriteOnly) || !QFile::rename(path, target)) {
            return QString();
        }
        info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") +
                   "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n");
        return target;
    }

    QString m_mode;
    QString m_destination;
    QString m_uri;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        return 2;
    }
    const QString mode = arguments.takeFirst();
    const bool named = mode == u"folder" || mode == u"directsave";
    const QString destination = named && !arguments.isEmpty() ? arguments.takeFirst() : QString();
    const QString uri = mode == u"directsave" && !arguments.isEmpty() ? arguments.takeFirst() : QString();
    if (arguments.size() != 4) {
        return 2;
    }
    Receiver receiver(mode, destination, uri);
    receiver.setGeometry(arguments[0].toInt(), arguments[1].toInt(), arguments[2].toInt(), arguments[3].toInt());
    receiver.show();
    // Once the window is mapped and drawn, the X server knows it as a drop target.
    QTimer::singleShot(300, &receiver, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    // A drag that never comes does not keep the process.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
