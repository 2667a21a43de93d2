#include "VLJob.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"
#include "VLXvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace VLTestTrees;

namespace {
// Solo, Clients (open) > [Acme, Archive (closed) > [Old]]: Clients is row 1, the stored selected row.
QByteArray sampleData()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    addJob(*root, u"Solo"_qs);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    addTask(*addJob(*clients, u"Acme"_qs), 90, u"Planning"_qs);
    addJob(*addGroup(*clients, u"Archive"_qs, false), u"Old"_qs);
    return VLTreeArchiver::archivedDataWithRootObject(*root);
}

std::unique_ptr<VLJobViewItem> readTree(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return std::move(VLTreeUnarchiver::unarchiveObjectWithData(file.readAll()).root);
}

QStringList topNames(const VLJobViewItem* root)
{
    QStringList names;
    for (const auto& child : root->asGroup()->childItems()) {
        names.append(child->displayName());
    }
    return names;
}
} // namespace

// The real program on an X server of the test's own, driven by the keyboard through xdotool: a folder deleted
// from the Edit menu comes back with Ctrl+Z, open as it was, with its closed group closed, and selected.
class TestUndoXWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ctrlZBringsBackADeletedFolder_data();
    void ctrlZBringsBackADeletedFolder();
};

void TestUndoXWindow::ctrlZBringsBackADeletedFolder_data()
{
    QTest::addColumn<QString>("binary");
    QTest::newRow("tarnwick") << QStringLiteral(TARNWICK_BINARY);
    QTest::newRow("tarnwick-classic") << QStringLiteral(TARNWICK_CLASSIC_BINARY);
}

void TestUndoXWindow::ctrlZBringsBackADeletedFolder()
{
    QFETCH(QString, binary);
    if (!VLXvfb::available() || QStandardPaths::findExecutable(u"xdotool"_qs).isEmpty() ||
        QStandardPaths::findExecutable(u"openbox"_qs).isEmpty()) {
        QSKIP("needs Xvfb, xdotool and openbox");
    }
    VLXvfb x;
    QVERIFY2(x.start({}, u"1024x768x24"_qs), qPrintable(x.error()));
    VLTestEnvironment env;
    QProcessEnvironment display = QProcessEnvironment::systemEnvironment();
    display.insert(u"DISPLAY"_qs, x.display());
    // A window manager gives the keyboard focus as a desktop does; the program starts once it is up.
    QProcess windowManager;
    windowManager.setProcessEnvironment(display);
    const QString ready = env.dataHome() + u"/window-manager-ready"_qs;
    windowManager.start(u"openbox"_qs, {u"--startup"_qs, u"touch "_qs + ready});
    QVERIFY(windowManager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);

    QVERIFY(QDir().mkpath(env.applicationFolder()));
    const QString dataFile = env.applicationFolder() + u"/jobData.twk"_qs;
    {
        QFile file(dataFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sampleData());
    }
    const QString settingsFile = env.configHome() + u"/Tarnwick/Tarnwick.conf"_qs;
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(u"jobRow"_qs, 1);
        settings.setValue(u"taskDeleteCheck"_qs, false);
    }
    QProcessEnvironment environment = env.programEnvironment(u"xcb"_qs);
    environment.insert(u"DISPLAY"_qs, x.display());
    QProcess tarnwick;
    tarnwick.setProcessEnvironment(environment);
    tarnwick.start(binary, {});
    QVERIFY(tarnwick.waitForStarted());
    const QString pid = QString::number(tarnwick.processId());
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, pid}).section(u'\n', 0, 0)).isEmpty(),
        30000);
    x.xdotool({u"windowactivate"_qs, u"--sync"_qs, window});
    QTest::qWait(500);
    const auto windows = [&x, &pid] {
        return x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, pid}).split(u'\n', Qt::SkipEmptyParts);
    };
    const qsizetype windowCount = windows().size();

    // Edit > Delete Folder (the first item that applies: nothing to undo yet), then the alert's default button.
    x.xdotool({u"key"_qs, u"--delay"_qs, u"300"_qs, u"alt+e"_qs, u"Return"_qs});
    QTRY_VERIFY_WITH_TIMEOUT(windows().size() > windowCount, 10000);
    QTest::qWait(300);
    x.xdotool({u"key"_qs, u"Return"_qs});
    // The deletion is saved at once.
    QTRY_VERIFY_WITH_TIMEOUT(readTree(dataFile) && topNames(readTree(dataFile).get()) == QStringList{u"Solo"_qs},
                             10000);

    x.xdotool({u"windowactivate"_qs, u"--sync"_qs, window});
    x.xdotool({u"key"_qs, u"ctrl+z"_qs});
    // The undo is saved at once too.
    QTRY_VERIFY_WITH_TIMEOUT(readTree(dataFile) && topNames(readTree(dataFile).get()).size() == 2, 10000);
    if (const QString shots = qEnvironmentVariable("TARNWICK_SHOTS"); !shots.isEmpty()) {
        QProcess shot;
        shot.setProcessEnvironment(display);
        shot.start(u"import"_qs, {u"-window"_qs, u"root"_qs,
                                  shots + u"/undo-delete-"_qs + QFileInfo(binary).fileName() + u".png"_qs});
        shot.waitForFinished(10000);
    }

    // Quit: the tree and the selected row are stored as the window has them.
    x.xdotool({u"key"_qs, u"ctrl+q"_qs});
    QVERIFY2(tarnwick.waitForFinished(30000), "Tarnwick did not quit");
    windowManager.terminate();
    windowManager.waitForFinished(5000);
    const std::unique_ptr<VLJobViewItem> saved = readTree(dataFile);
    QVERIFY(saved);
    QCOMPARE(topNames(saved.get()), (QStringList{u"Solo"_qs, u"Clients"_qs}));
    const VLJobGroup* clients = saved->asGroup()->childAtIndex(1)->asGroup();
    QVERIFY(clients);
    QVERIFY(clients->isExpanded());
    QCOMPARE(topNames(clients), (QStringList{u"Acme"_qs, u"Archive"_qs}));
    QCOMPARE(clients->childAtIndex(0)->asJob()->taskCount(), 1);
    QVERIFY(!clients->childAtIndex(1)->asGroup()->isExpanded());
    // Selected again by the undo: the row stored at the quit is the folder's.
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value(u"jobRow"_qs).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestUndoXWindow)
#include "tst_undo_xwindow.moc"
