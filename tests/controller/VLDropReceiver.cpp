// A drop target in a process of its own, as a file manager is one: it asks for the drag's data only when the drop
// happens, so the data crosses the X server as a real selection transfer after the source has seen the button go up.
//
//   tarnwick_drop_receiver folder DESTINATION X Y W H   copies the dropped files into DESTINATION
//   tarnwick_drop_receiver trash X Y W H                moves them into the freedesktop.org home trash
//
// It prints "ready" once its window is on screen, then one line of JSON per drop: the suggested file name, the URIs
// and the files it made, and quits.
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

namespace {
class Receiver : public QWidget
{
public:
    Receiver(QString mode, QString destination)
        : m_mode(std::move(mode))
        , m_destination(std::move(destination))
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
        const QByteArray suggested = data->data(QStringLiteral("application/x-kde-suggestedfilename"));
        const QByteArray list = data->data(QStringLiteral("text/uri-list"));
        QJsonArray uris;
        QJsonArray made;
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
    const QString destination = mode == u"folder" && !arguments.isEmpty() ? arguments.takeFirst() : QString();
    if (arguments.size() != 4) {
        return 2;
    }
    Receiver receiver(mode, destination);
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
