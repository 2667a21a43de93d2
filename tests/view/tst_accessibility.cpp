// The application's windows as a screen reader meets them: the real widgets on an X server of their own with Qt's
// AT-SPI bridge always on, on a private session bus whose accessibility bus and registry are the desktop's own
// (at-spi2-core), read by a small pyatspi walker (accessible-tree.py) in another process.
#include "VLAboutView.h"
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
#include "VLTimingEngine.h"
#include "VLWindowOpeners.h"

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
#include <cstdlib>
#include <functional>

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
        const auto finished = [&] {
            return walker.state() == QProcess::NotRunning;
        };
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
            m_app->controller.windowOpeners().showInspectorAction();
            m_app->controller.windowOpeners().inspector()->selectTab(scene.section(u' ', 1));
            shown = m_app->controller.windowOpeners().inspector();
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
            m_app->controller.windowOpeners().showInspectorAction();
            m_jobSettings->beginSheetForJob(m_app->controller.jobs()->currentJob(),
                                            m_app->controller.windowOpeners().inspector());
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
            m_app->controller.windowOpeners().inspector()->hide();
        } else if (m_openScene.startsWith(u"preferences")) {
            VLPrefsWindowController::sharedPrefsPanel()->window()->hide();
        } else if (m_openScene == u"about") {
            VLAboutWindowController::sharedAboutController()->window()->hide();
        } else if (m_openScene == u"reports") {
            VLReportsWindowController::sharedReportsController()->hide();
        } else if (m_openScene == u"job settings") {
            m_jobSettings->prefsCancelAction();
            m_app->controller.windowOpeners().inspector()->hide();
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
        QString windowName;
        QJsonArray nodes;
        // On a busy machine the bridge may not have told the registry of a window that has just been shown, and
        // the walker then reads nothing of it: the scene is read again, from the start, a few times.
        for (int attempt = 0; attempt < 3 && nodes.isEmpty(); ++attempt) {
            if (attempt > 0) {
                closeScene();
                QTest::qWait(1000);
            }
            QJsonDocument answer;
            if (isPopUpScene(scene)) {
                answer = runWalker({QStringLiteral("focus")}, [&] {
                    QWidget* shown = openScene(scene);
                    windowName = shown ? shown->windowTitle() : QString();
                });
            } else {
                QWidget* shown = openScene(scene);
                const QAccessibleInterface* window = QAccessible::queryAccessibleInterface(shown);
                windowName = window ? window->text(QAccessible::Name) : QString();
                answer = runWalker({QStringLiteral("dump"), windowName});
            }
            for (const QJsonValue& node : answer.array()) {
                if (node.toObject().value(u"window").toString() == windowName) {
                    nodes.append(node);
                }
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
        VLTestTrees::addTask(*job, 0, QStringLiteral("Calls"), QString(),
                             QDateTime(QDate(2008, 3, 2), QTime(12, 0), Qt::LocalTime).toUTC());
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
    // is read from them: the description, the text (Text interface) and the label it is labelled by (a pop-up's
    // name is its current choice). An empty column is not checked. To add a control: one row; to add a window: a
    // scene in openScene and closeScene.
    void namedControls_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        const auto row = [](const char* tag, const char* scene, const char* role, const QString& name,
                            const QString& description = QString(), const QString& text = QString(),
                            const QString& label = QString()) {
            QTest::newRow(tag) << QString::fromLatin1(scene) << QString::fromLatin1(role) << name << description << text
                               << label;
        };
        // The main window.
        row("title box", "main", "label", u"Acme - Design review"_qs, u"Total Time: 01:02:03"_qs);
        row("split view", "main", "split pane", u"Jobs and Tasks"_qs);
        row("job list", "main", "tree", u"Jobs"_qs);
        row("task table", "main", "table", u"Tasks"_qs);
        row("timer button", "main", "push button", u"Start Timer"_qs);
        row("add job", "main", "push button", u"Add Job"_qs);
        row("remove job", "main", "push button", u"Remove Job"_qs);
        row("add task", "main", "push button", u"Add Task"_qs);
        row("remove task", "main", "push button", u"Remove Task"_qs);
        // The task rows are drawn, yet read cell by cell: time, date, note (whether there is one, then the note
        // itself) and description.
        row("time cell", "main", "table cell", u"01:02:03"_qs);
        row("date cell", "main", "table cell", u"03/01/08"_qs);
        row("note cell", "main", "table cell", u"Note"_qs, u"Bring the drafts"_qs);
        row("empty note cell", "main", "table cell", u"No Note"_qs);
        row("description cell", "main", "table cell", u"Design review"_qs);
        // The inspector's three tabs; the task's date as the task table writes it (the shipped format).
        row("inspector job name", "inspector job", "text", u"Name:"_qs, {}, u"Acme"_qs);
        row("inspector rate", "inspector job", "spin button", u"Hourly rate:"_qs, {}, u"50.00"_qs);
        row("inspector invoice number", "inspector job", "text", u"Invoice number:"_qs);
        row("inspector invoice date", "inspector job", "spin button", u"Invoice date:"_qs);
        row("inspector current date", "inspector job", "check box", u"Use current date"_qs);
        row("inspector client address", "inspector job", "text", u"Client address:"_qs);
        row("inspector tabs", "inspector job", "page tab", u"Task"_qs);
        row("inspector group name", "inspector group", "text", u"Name:"_qs);
        row("inspector description", "inspector task", "text", u"Description:"_qs, {}, u"Design review"_qs);
        row("inspector task date", "inspector task", "spin button", u"Date:"_qs, {}, u"03/01/08"_qs);
        row("inspector task time", "inspector task", "text", u"Time:"_qs, {}, u"01:02:03"_qs);
        row("inspector note", "inspector task", "text", u"Note:"_qs, {}, u"Bring the drafts"_qs);
        // The preferences, page by page.
        row("preference pages", "preferences general", "tool bar", u"Pages"_qs);
        row("date format", "preferences general", "combo box",
            VLClock::now().toLocalTime().date().toString(u"MM/dd/yy"_qs), {}, {}, u"Date format:"_qs);
        row("default rate", "preferences general", "text", u"Default hourly rate:"_qs);
        row("idle warning", "preferences general", "spin button", u"Idle warning after:"_qs);
        row("delete check", "preferences general", "check box", u"Ask before deleting a task"_qs);
        row("show badge", "preferences general", "check box", u"Show badge"_qs);
        row("round times", "preferences reports", "check box", u"Round task times up"_qs);
        row("round to", "preferences reports", "combo box", u"15 minutes"_qs, {}, {}, u"Round to:"_qs);
        row("currency code", "preferences reports", "text", u"Currency code"_qs);
        row("sender address", "preferences invoice", "text", u"Your address:"_qs);
        row("choose logo", "preferences invoice", "push button", u"Choose\u2026"_qs);
        row("update interval", "preferences updates", "combo box", u"Every day"_qs, {}, {}, u"Check for updates:"_qs);
        // The about box reads as one label.
        row("about", "about", "label", u"Tarnwick version "_qs + VLAboutView::applicationVersion(),
            VLAboutView::defaultCopyrightInfo() + u'\n' + VLAboutView::defaultCredits());
        // The reports window.
        row("report type", "reports", "combo box", u"Invoice"_qs, {}, {}, u"Report:"_qs);
        row("previous page", "reports", "push button", u"Previous Page"_qs);
        row("page number", "reports", "text", u"Page Number"_qs, {}, u"1"_qs);
        row("next page", "reports", "push button", u"Next Page"_qs);
        row("save report", "reports", "push button", u"Save\u2026"_qs);
        row("show seconds", "reports", "check box", u"Show seconds"_qs);
        // The job settings sheet: two people of the same name told apart by their organisation and city.
        row("people search", "job settings", "text", u"Search"_qs);
        row("people", "job settings", "list", u"People"_qs);
        row("first John Doe", "job settings", "list item", u"John Doe, Acme Corp, Springfield"_qs);
        row("second John Doe", "job settings", "list item", u"John Doe, Northwind, Shelbyville"_qs);
        row("vCard files", "job settings", "list", u"vCard Files"_qs);
        row("job settings OK", "job settings", "push button", u"OK"_qs);
        // The pop-ups of the task table, met through the focus: the calendar names the chosen day.
        row("calendar", "date picker", "table", QLocale().toString(QDate(2008, 3, 1), QLocale::LongFormat));
        row("note", "note editor", "text", u"Note"_qs, {}, u"Bring the drafts"_qs);
    }

    void namedControls()
    {
        QFETCH(QString, scene);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, text);
        QFETCH(QString, label);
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
            if (!label.isEmpty()) {
                QCOMPARE(node.value(u"labelledBy").toArray().first().toString(), label);
            }
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no %1 named \"%2\"; with that name: %3")
                             .arg(role, name, seen.isEmpty() ? QStringLiteral("nothing") : seen.join(u", "))));
    }

    // A screen reader presses a button by its action, as a click would.
    void pressByAction()
    {
        QVERIFY(!m_app->controller.timingEngine().isTiming());
        openScene(u"main"_qs);
        const QJsonObject answer = runWalker({u"press"_qs, u"Start Timer"_qs, u"push button"_qs, u"Press"_qs}).object();
        QVERIFY2(answer.value(u"done").toBool(), qPrintable(answer.value(u"why").toString()));
        QTRY_VERIFY(m_app->controller.timingEngine().isTiming());
        m_app->controller.timingEngine().timerButtonAction();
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
            u"push button"_qs, u"toggle button"_qs, u"check box"_qs,   u"radio button"_qs, u"combo box"_qs,
            u"text"_qs,        u"password text"_qs, u"spin button"_qs, u"slider"_qs,       u"list"_qs,
            u"table"_qs,       u"tree"_qs,          u"tree table"_qs,  u"page tab"_qs,     u"split pane"_qs,
            u"tool bar"_qs,    u"calendar"_qs,      u"date editor"_qs};
        QStringList unnamed;
        for (const QJsonValue& value : walk(scene)) {
            const QJsonObject node = value.toObject();
            if (operable.contains(node.value(u"role").toString()) && node.value(u"name").toString().isEmpty()) {
                unnamed.append(
                    node.value(u"role").toString() + QLatin1Char(' ') +
                    QString::fromLatin1(QJsonDocument(node.value(u"path").toArray()).toJson(QJsonDocument::Compact)));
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
    // The accessibility bus puts its socket in the runtime folder, else in ~/.cache/at-spi, where another session's
    // bus (or another run of this test) would take it over or remove it: this desktop keeps its own.
    const QString runtime = busFolder.path() + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        std::fprintf(stderr, "could not make the runtime folder\n");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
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
