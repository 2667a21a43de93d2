// The application's windows as a screen reader meets them: the real widgets on an X server of their own with Qt's
// AT-SPI bridge always on, on a private session bus whose accessibility bus and registry are the desktop's own
// (at-spi2-core), read by a small pyatspi walker (accessible-tree.py) in another process.
#include "VLAboutWindowController.h"
#include "VLAddressBook.h"
#include "VLAppRun.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLEditWindow.h"
#include "VLInfoPanel.h"
#include "VLJobSettingsWindowController.h"
#include "VLJobs.h"
#include "VLPrefsPanel.h"
#include "VLPrefsWindowController.h"
#include "VLPrivateDesktop.h"
#include "VLReportsWindowController.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <cstdlib>

namespace {
// Debian's interpreter, whose dist-packages hold python3-pyatspi; another python on PATH would not find it.
const QString kPython = QStringLiteral("/usr/bin/python3");

QString busLauncher()
{
    for (const char* path : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
        if (QFile::exists(QLatin1String(path))) {
            return QLatin1String(path);
        }
    }
    return QString();
}

// A session bus that starts the accessibility bus launcher when a program first asks for it, as a desktop's does,
// and starts nothing else.
bool writeBusConfig(const QString& folder, const QString& launcher)
{
    QDir(folder).mkpath(QStringLiteral("services"));
    QFile service(folder + QStringLiteral("/services/org.a11y.Bus.service"));
    QFile config(folder + QStringLiteral("/session-bus.conf"));
    if (!service.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly)) {
        return false;
    }
    service.write("[D-BUS Service]\nName=org.a11y.Bus\nExec=" + launcher.toUtf8() + "\n");
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen>"
                 "<auth>EXTERNAL</auth><servicedir>" +
                 folder.toUtf8() +
                 "/services</servicedir>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    return true;
}

QString g_skipReason;

const QByteArray kPeople = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nORG:Acme Corp\r\n"
                           "ADR;TYPE=work:;;1 Main St;Springfield;;;\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nORG:Northwind\r\n"
                           "ADR;TYPE=work:;;9 High St;Shelbyville;;;\r\nEND:VCARD\r\n";
} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLAppRun> m_app;
    std::unique_ptr<VLAddressBook> m_book;
    std::unique_ptr<VLJobSettingsWindowController> m_jobSettings;
    QString m_openScene;
    QHash<QString, QJsonArray> m_walks;

    // Runs the walker with `arguments` while this process goes on answering it; answers its JSON output. With
    // `whenListening`, the walker first listens for focus changes, and `whenListening` runs once it does.
    QJsonDocument runWalker(const QStringList& arguments, const std::function<void()>& whenListening = {})
    {
        QProcess walker;
        walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        walker.start(kPython, QStringList{QFINDTESTDATA("accessible-tree.py"),
                                          QString::number(QCoreApplication::applicationPid())} +
                                  arguments);
        if (!walker.waitForStarted()) {
            return {};
        }
        // Never waitFor…: the walker's questions are answered by this process's event loop.
        const auto finished = [&] { return walker.state() == QProcess::NotRunning; };
        if (whenListening) {
            if (QTest::qWaitFor([&] { return finished() || walker.canReadLine(); }, 30000) && !finished()) {
                walker.readLine(); // "listening"
                // The bridge learns of the new listener through the registry, asynchronously.
                QTest::qWait(500);
                whenListening();
            }
        }
        if (!QTest::qWaitFor(finished, 120000)) {
            walker.kill();
            walker.waitForFinished();
            return {};
        }
        return QJsonDocument::fromJson(walker.readAllStandardOutput());
    }

    void doubleClickCell(int column)
    {
        VLTaskTable* table = m_app->window.tasksTable();
        const QRect cell = table->visualRect(table->model()->index(0, column));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // A pop-up is no child of the application in the accessible tree (Qt leaves pop-ups out); a screen reader
    // meets it through the focus moving into it, and so does the walker.
    static bool isPopUpScene(const QString& scene) { return scene == u"date picker" || scene == u"note editor"; }

    // Shows one window (or pop-up) of the application, named as the rows of the tables name it ("preferences
    // invoice": the preferences window on its invoice page), and answers that window.
    QWidget* openScene(const QString& scene)
    {
        closeScene();
        m_openScene = scene;
        QWidget* shown = &m_app->window;
        if (scene.startsWith(u"inspector")) {
            m_app->controller.showInspectorAction();
            m_app->controller.inspector()->selectTab(scene.section(u' ', 1));
            shown = m_app->controller.inspector();
        } else if (scene.startsWith(u"preferences")) {
            VLPrefsWindowController* prefs = VLPrefsWindowController::sharedPrefsPanel();
            prefs->showPreferencesPanel();
            static const QStringList pages = {u"general"_qs, u"reports"_qs, u"invoice"_qs, u"updates"_qs};
            prefs->window()->selectPage(int(pages.indexOf(scene.section(u' ', 1))));
            shown = prefs->window();
        } else if (scene == u"about") {
            VLAboutWindowController::sharedAboutController()->showAboutWindow();
            shown = VLAboutWindowController::sharedAboutController()->window();
        } else if (scene == u"reports") {
            // Shown without its modal loop, which would not return until the window closes.
            VLReportsWindowController::sharedReportsController()->show();
            shown = VLReportsWindowController::sharedReportsController();
        } else if (scene == u"job settings") {
            m_app->controller.showInspectorAction();
            m_jobSettings->beginSheetForJob(m_app->controller.jobs()->currentJob(), m_app->controller.inspector());
            shown = m_jobSettings->sheet();
        } else if (scene == u"date picker") {
            doubleClickCell(VLTaskArrayController::DateColumn);
            shown = QApplication::activePopupWidget();
        } else if (scene == u"note editor") {
            doubleClickCell(VLTaskArrayController::NoteColumn);
            shown = QApplication::activePopupWidget();
        }
        QTest::qWait(100);
        return shown;
    }

    void closeScene()
    {
        if (m_openScene.startsWith(u"inspector")) {
            m_app->controller.inspector()->hide();
        } else if (m_openScene.startsWith(u"preferences")) {
            VLPrefsWindowController::sharedPrefsPanel()->window()->hide();
        } else if (m_openScene == u"about") {
            VLAboutWindowController::sharedAboutController()->window()->hide();
        } else if (m_openScene == u"reports") {
            VLReportsWindowController::sharedReportsController()->hide();
        } else if (m_openScene == u"job settings") {
            m_jobSettings->prefsCancelAction();
            m_app->controller.inspector()->hide();
        } else if (isPopUpScene(m_openScene)) {
            m_app->window.tasksTable()->endAllEditing();
        }
        m_openScene.clear();
        m_app->window.activateWindow();
    }

    // Every showing accessible object of the window that `scene` shows, read once per scene.
    const QJsonArray& walk(const QString& scene)
    {
        if (m_walks.contains(scene)) {
            return m_walks[scene];
        }
        QJsonDocument answer;
        QString windowName;
        if (isPopUpScene(scene)) {
            answer = runWalker({QStringLiteral("focus")}, [&] {
                QWidget* shown = openScene(scene);
                windowName = shown ? shown->windowTitle() : QString();
            });
        } else {
            QWidget* shown = openScene(scene);
            const QAccessibleInterface* window = QAccessible::queryAccessibleInterface(shown);
            windowName = window ? window->text(QAccessible::Name) : QString();
            answer = runWalker({QStringLiteral("dump")});
        }
        QJsonArray nodes;
        for (const QJsonValue& node : answer.array()) {
            if (node.toObject().value(u"window").toString() == windowName) {
                nodes.append(node);
            }
        }
        if (nodes.isEmpty()) {
            qWarning("no object of the window \"%s\" was read", qPrintable(windowName));
        }
        m_walks.insert(scene, nodes);
        // For whoever extends the tables: every object as the walker read it.
        if (const QString folder = qEnvironmentVariable("TARNWICK_ACCESSIBLE_DUMP"); !folder.isEmpty()) {
            QFile out(folder + QLatin1Char('/') + scene + QStringLiteral(".json"));
            if (out.open(QIODevice::WriteOnly)) {
                out.write(QJsonDocument(nodes).toJson());
            }
        }
        return m_walks[scene];
    }

    static QString summary(const QJsonObject& node)
    {
        return QStringLiteral("%1 \"%2\" in \"%3\"")
            .arg(node.value(u"role").toString(), node.value(u"name").toString(), node.value(u"window").toString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!g_skipReason.isEmpty()) {
            QSKIP(qPrintable(g_skipReason));
        }
        m_env = std::make_unique<VLTestEnvironment>();
        m_app = std::make_unique<VLAppRun>();
        auto root = std::make_unique<VLJobGroup>(-1);
        VLJob* job = VLTestTrees::addJob(*root, QStringLiteral("Acme"), 50.0);
        VLTestTrees::addTask(*job, 3723, QStringLiteral("Design review"), QStringLiteral("Bring the drafts"),
                             QDateTime(QDate(2008, 3, 1), QTime(12, 0), Qt::LocalTime).toUTC());
        m_app->controller.installJobTree(std::move(root));
        m_app->outline()->selectRow(1);

        const QString contacts = m_env->dataHome() + QStringLiteral("/contacts.vcf");
        QFile file(contacts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPeople);
        file.close();
        m_book = std::make_unique<VLAddressBook>();
        QVERIFY(m_book->addFile(contacts).added);
        m_jobSettings = std::make_unique<VLJobSettingsWindowController>(m_book.get());

        QVERIFY(QTest::qWaitForWindowExposed(&m_app->window));
        const QJsonDocument first = runWalker({QStringLiteral("dump")});
        QVERIFY2(first.isArray() && !first.array().isEmpty(),
                 "the walker found none of this program's objects on the accessibility bus");
    }

    void cleanupTestCase()
    {
        if (m_app) {
            closeScene();
        }
        m_jobSettings.reset();
        m_app.reset();
    }

    // The controls a screen reader user must be able to find by name, with the role announced with them and what
    // is read from them. An empty description or text is not checked. Rows are grouped by the window they are in.
    void namedControls_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");

        QTest::newRow("timer button") << "main" << "push button" << "Start Timer" << "" << "";
        QTest::newRow("add job") << "main" << "push button" << "Add Job" << "" << "";
        QTest::newRow("remove job") << "main" << "push button" << "Remove Job" << "" << "";
        QTest::newRow("add task") << "main" << "push button" << "Add Task" << "" << "";
        QTest::newRow("remove task") << "main" << "push button" << "Remove Task" << "" << "";
    }

    void namedControls()
    {
        QFETCH(QString, scene);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, text);
        QStringList seen;
        for (const QJsonValue& value : walk(scene)) {
            const QJsonObject node = value.toObject();
            if (node.value(u"name").toString() != name) {
                continue;
            }
            seen.append(summary(node));
            if (node.value(u"role").toString() != role) {
                continue;
            }
            if (!description.isEmpty()) {
                QCOMPARE(node.value(u"description").toString(), description);
            }
            if (!text.isEmpty()) {
                QCOMPARE(node.value(u"text").toString(), text);
            }
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no %1 named \"%2\"; with that name: %3")
                             .arg(role, name, seen.isEmpty() ? QStringLiteral("nothing") : seen.join(u", "))));
    }

    // Whatever a user can operate or type into carries a name, in every window.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<QString>("scene");
        for (const char* scene : {"main", "inspector job", "inspector group", "inspector task", "preferences general",
                                  "preferences reports", "preferences invoice", "preferences updates", "about",
                                  "reports", "job settings", "date picker", "note editor"}) {
            QTest::newRow(scene) << QString::fromLatin1(scene);
        }
    }

    void everyControlIsNamed()
    {
        QFETCH(QString, scene);
        static const QStringList operable = {
            u"push button"_qs, u"toggle button"_qs, u"check box"_qs, u"radio button"_qs, u"combo box"_qs,
            u"text"_qs,        u"password text"_qs, u"spin button"_qs, u"slider"_qs,    u"list"_qs,
            u"table"_qs,       u"tree"_qs,          u"tree table"_qs, u"page tab"_qs,  u"split pane"_qs,
            u"tool bar"_qs,    u"calendar"_qs,      u"date editor"_qs};
        QStringList unnamed;
        for (const QJsonValue& value : walk(scene)) {
            const QJsonObject node = value.toObject();
            if (operable.contains(node.value(u"role").toString()) && node.value(u"name").toString().isEmpty()) {
                unnamed.append(node.value(u"role").toString() + QLatin1Char(' ') +
                               QString::fromLatin1(QJsonDocument(node.value(u"path").toArray()).toJson(
                                   QJsonDocument::Compact)));
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(u"unnamed: "_qs + unnamed.join(u", ")));
    }
};

int main(int argc, char** argv)
{
    // Before anything connects to a bus or a display: the test's own desktop, with the accessibility bus started by
    // the session bus on the first request, as a desktop does.
    QTemporaryDir busFolder;
    const QString launcher = busLauncher();
    if (launcher.isEmpty()) {
        g_skipReason = QStringLiteral("at-spi-bus-launcher not found: install at-spi2-core (scripts/install-deps)");
    } else if (!QFile::exists(kPython)) {
        g_skipReason = QStringLiteral("/usr/bin/python3 not found: install python3-pyatspi (scripts/install-deps)");
    } else if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0) {
        g_skipReason = QStringLiteral("/usr/bin/python3 cannot import pyatspi: install python3-pyatspi "
                                      "(scripts/install-deps)");
    }
    if (!writeBusConfig(busFolder.path(), launcher.isEmpty() ? QStringLiteral("/bin/false") : launcher)) {
        std::fprintf(stderr, "could not write the bus configuration\n");
        return 1;
    }
    VLPrivateDesktop desktop(QString(busFolder.path() + QStringLiteral("/session-bus.conf")).toStdString());
    if (!desktop.error().empty()) {
        std::fprintf(stderr, "%s\n", desktop.error().c_str());
        return 1;
    }
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    QApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
