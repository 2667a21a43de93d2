// Drags between the job list and a real file manager: pcmanfm under openbox on an X server and a session bus of the
// test's own, every drag made by xdotool as a hand makes it. Jobs dragged out of the list land in a folder window as
// archives under their names, and a second drag of the same job overwrites nothing; .twk files dragged out of the file
// manager onto the list are imported and stay where they were.

#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLPrivateDesktop.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {
// A drag as a hand makes it: press, a pause, steps towards the target, a pause, release.
QStringList dragScript(const QPoint& from, const QPoint& onto)
{
    QStringList script{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                       QStringLiteral("sleep"),     QStringLiteral("0.3"),     QStringLiteral("mousedown"),
                       QStringLiteral("1"),         QStringLiteral("sleep"),   QStringLiteral("0.2")};
    for (int step = 1; step <= 10; ++step) {
        const QPoint p = from + (onto - from) * step / 10;
        script << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
               << QStringLiteral("sleep") << QStringLiteral("0.1");
    }
    script << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    return script;
}

QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(20000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

QImage screenShot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}
} // namespace

class TestFileManagerDrag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void dragJobsIntoAFolderWindow();
    void dragArchivesOntoTheList();

private:
    // Opens a file manager window on `folder` at `area`; its X window id, or empty.
    QString openFolderWindow(const QString& folder, const QRect& area);
    void drag(const QPoint& from, const QPoint& onto);
    QPoint rowCentre(VLJobViewItem* item) const;

    QTemporaryDir m_dir;
    QProcess m_windowManager;
    QList<QProcess*> m_fileManagers;
    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLJobs> m_jobs;
    std::unique_ptr<VLJobOutlineView> m_view;
    VLJob* m_acme = nullptr;
    VLJob* m_globex = nullptr;
    QString m_shots;
};

void TestFileManagerDrag::initTestCase()
{
    for (const char* program : {"pcmanfm", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (package %1)").arg(QString::fromLatin1(program))));
        }
    }
    m_shots = qEnvironmentVariable("TARNWICK_SHOTS");
    // The file manager keeps its settings and its single-instance socket in folders of this test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    qputenv("NO_AT_BRIDGE", "1");
    // The file manager's questions are found by their English titles.
    qputenv("LANGUAGE", "C");
    m_windowManager.start(QStringLiteral("openbox"), {});
    QVERIFY(m_windowManager.waitForStarted(10000));
    // Ready once it has put up its check window on the root window; windows mapped before would be left unmanaged.
    const auto managed = [] {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        xprop.waitForFinished(10000);
        return xprop.readAllStandardOutput().contains("window id");
    };
    QTRY_VERIFY_WITH_TIMEOUT(managed(), 20000);
    // The check window comes before it has quite started: a window mapped just then may stay unmapped for good. A
    // window of the test's own is mapped again until one shows, so that the first job list of a test always does.
    QWidget probe;
    probe.setWindowFlag(Qt::FramelessWindowHint);
    probe.setGeometry(0, 0, 40, 40);
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        probe.show();
        shown = QTest::qWaitForWindowExposed(&probe, 2000);
        if (!shown) {
            probe.hide();
        }
    }
    QVERIFY2(shown, "openbox showed no window");
}

void TestFileManagerDrag::cleanupTestCase()
{
    for (QProcess* process : m_fileManagers + QList<QProcess*>{&m_windowManager}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    qDeleteAll(m_fileManagers);
}

void TestFileManagerDrag::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_jobs = std::make_unique<VLJobs>();
    auto root = std::make_unique<VLJobGroup>(-1);
    m_acme = VLTestTrees::addJob(*root, QStringLiteral("Acme"), 40.0);
    VLTestTrees::addTask(*m_acme, 5400, QStringLiteral("Design review"));
    m_globex = VLTestTrees::addJob(*root, QStringLiteral("Globex"), 30.0);
    m_jobs->setRoot(std::move(root));
    m_view = std::make_unique<VLJobOutlineView>();
    m_view->setWindowFlag(Qt::FramelessWindowHint);
    m_view->setGeometry(0, 0, 300, 400);
    m_view->setModel(m_jobs.get());
    m_jobs->updateJobOutlinveViewExpantion();
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), 20000));
}

void TestFileManagerDrag::cleanup()
{
    m_view.reset();
    m_jobs.reset();
    m_env.reset();
}

QString TestFileManagerDrag::openFolderWindow(const QString& folder, const QRect& area)
{
    auto* fileManager = new QProcess;
    m_fileManagers.append(fileManager);
    fileManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fileManager->start(QStringLiteral("pcmanfm"), {folder});
    const QString title = QFileInfo(folder).fileName();
    QString window;
    for (int i = 0; i < 100 && window.isEmpty(); ++i) {
        QTest::qWait(100);
        window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          u'^' + title + u'$'})
                     .section(u'\n', 0, 0);
    }
    if (!window.isEmpty()) {
        xdotool({QStringLiteral("windowsize"), window, QString::number(area.width()), QString::number(area.height())});
        xdotool({QStringLiteral("windowmove"), window, QString::number(area.x()), QString::number(area.y())});
        QTest::qWait(500);
    }
    return window;
}

void TestFileManagerDrag::drag(const QPoint& from, const QPoint& onto)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), dragScript(from, onto));
    QVERIFY(tool.waitForStarted(10000));
    // The drag may run in a nested event loop of ours: keep the events flowing while xdotool plays it.
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 20000);
    QCOMPARE(tool.exitCode(), 0);
}

QPoint TestFileManagerDrag::rowCentre(VLJobViewItem* item) const
{
    return m_view->viewport()->mapToGlobal(m_view->visualRect(m_jobs->indexForItem(item)).center());
}

void TestFileManagerDrag::dragJobsIntoAFolderWindow()
{
    const QString folder = m_dir.filePath(QStringLiteral("Drop Here"));
    QVERIFY(QDir().mkpath(folder));
    const QRect area(330, 40, 460, 360);
    const QString window = openFolderWindow(folder, area);
    QVERIFY2(!window.isEmpty(), "pcmanfm opened no window");
    // Empty space of the folder view, clear of the side pane and the status bar.
    const QPoint into = area.topLeft() + QPoint(area.width() - 80, area.height() - 90);

    // The drop hands the file manager the archive's URI when it asks for the data, after the drag ended here.
    drag(rowCentre(m_acme), into);
    const QString first = QDir(folder).filePath(QStringLiteral("Acme.twk"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(first).size() > 0, 5000);
    QString error;
    std::unique_ptr<VLJobViewItem> read = VLJobs::readArchiveFile(first, &error);
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->displayName(), QStringLiteral("Acme"));
    const QByteArray firstDigest = digest(first);

    // The same job again. The drag offers Direct Save beside the file's URI, but this file manager takes the URI
    // whenever a drag offers one and names the copy itself: it asks before it would replace the first, and the user
    // who declines keeps it as it was.
    drag(rowCentre(m_acme), into);
    const QStringList findConflict{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^Confirm File Replacing$")};
    QString question;
    QTRY_VERIFY_WITH_TIMEOUT(!(question = xdotool(findConflict).section(u'\n', 0, 0)).isEmpty(), 10000);
    if (!m_shots.isEmpty()) {
        screenShot().save(m_shots + QStringLiteral("/filemanager-second-drag.png"));
    }
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), question});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT(xdotool(findConflict).isEmpty(), 10000);
    QTest::qWait(300);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Acme.twk")});
    QCOMPARE(digest(first), firstDigest);
    xdotool({QStringLiteral("windowclose"), window});
}

void TestFileManagerDrag::dragArchivesOntoTheList()
{
    const QString folder = m_dir.filePath(QStringLiteral("Archives"));
    QVERIFY(QDir().mkpath(folder));
    QStringList sources;
    for (const QString& name : {QStringLiteral("Initech"), QStringLiteral("Umbrella")}) {
        VLJobGroup root(-1);
        VLJob* job = VLTestTrees::addJob(root, name, 55.0);
        VLTestTrees::addTask(*job, 3600, QStringLiteral("Imported work"));
        const QString path = QDir(folder).filePath(name + QStringLiteral(".twk"));
        QString error;
        QVERIFY2(VLJobs::saveArchiveFile(*job, path, &error), qPrintable(error));
        sources.append(path);
    }
    const QList<QByteArray> digests{digest(sources[0]), digest(sources[1])};
    const QRect area(330, 40, 460, 360);
    const QString window = openFolderWindow(folder, area);
    QVERIFY2(!window.isEmpty(), "pcmanfm opened no window");

    // Both files selected in the file manager, as a user selects them: the window is activated and Ctrl+A given.
    // What turned to the selection's colour shows where the files are.
    QTest::qWait(500);
    const QImage before = screenShot();
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("mousemove"), QString::number(area.right() - 40), QString::number(area.bottom() - 60),
             QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    QTest::qWait(500);
    const QImage after = screenShot();
    QRect changed;
    for (int y = area.top() + 60; y < area.bottom() - 30; ++y) {
        for (int x = area.left(); x < area.right(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    if (!m_shots.isEmpty()) {
        after.save(m_shots + QStringLiteral("/filemanager-selected.png"));
    }
    QVERIFY2(changed.isValid(), "the selection showed nowhere");
    // Inside the first file's icon: just below the topmost of the changed pixels, which is the top of the icons.
    QPoint from;
    for (int y = changed.top(); y <= changed.bottom() && from.isNull(); ++y) {
        for (int x = changed.left(); x <= changed.right(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                from = QPoint(x + 4, y + 16);
                break;
            }
        }
    }
    // Onto the lower half of the last job's row: after it, at the top level.
    drag(from, rowCentre(m_globex) + QPoint(0, 5));

    QTRY_COMPARE_WITH_TIMEOUT(m_jobs->jobCount(), 4, 10000);
    QStringList names;
    for (const auto& child : m_jobs->root()->childItems()) {
        names.append(child->displayName());
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Acme"), QStringLiteral("Globex"), QStringLiteral("Initech"),
                                 QStringLiteral("Umbrella")}));
    // The files the user dragged are where they were, as they were.
    QCOMPARE(digest(sources[0]), digests[0]);
    QCOMPARE(digest(sources[1]), digests[1]);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    xdotool({QStringLiteral("windowclose"), window});
}

int main(int argc, char** argv)
{
    // Bus and X server before the application object: Qt reads both once.
    VLPrivateDesktop desktop(TARNWICK_TEST_BUS_CONFIG);
    if (!desktop.error().empty()) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    TestFileManagerDrag test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filemanagerdrag.moc"
