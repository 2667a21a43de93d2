// The whole program from the keyboard alone: the real tarnwick (or tarnwick-classic) on an X server of the test's own
// under openbox, with an empty data folder, driven by `xdotool key` and `xdotool type` and nothing else (no pointer
// event at all). It makes a folder and two jobs, adds tasks, types a time, cancels a typed time, picks a date in the
// calendar with the arrows, writes a note, runs the timer, saves an invoice PDF through the Reports window and its
// save panel, closes the Reports window with Escape, and quits with Ctrl+Q; then the saved job data file and the PDF
// are read back as any other program would read them. Set TARNWICK_SHOTS to a folder to keep a screenshot of each step.
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLPdfTools.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTreeUnarchiver.h"
#include "VLXvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
std::unique_ptr<VLJobViewItem> readTree(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return std::move(VLTreeUnarchiver::unarchiveObjectWithData(file.readAll()).root);
}

// The real program under a window manager, typed at.
class Desk
{
public:
    ~Desk()
    {
        for (QProcess* process : {&m_program, &m_windowManager}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString start(const QString& binary)
    {
        if (!m_x.start({}, u"1024x768x24"_qs)) {
            return m_x.error();
        }
        QProcessEnvironment display = QProcessEnvironment::systemEnvironment();
        display.insert(u"DISPLAY"_qs, m_x.display());
        m_windowManager.setProcessEnvironment(display);
        const QString ready = m_env.dataHome() + u"/window-manager-ready"_qs;
        m_windowManager.start(u"openbox"_qs, {u"--startup"_qs, u"touch "_qs + ready});
        if (!m_windowManager.waitForStarted() || !QTest::qWaitFor([&] { return QFile::exists(ready); }, 30000)) {
            return u"openbox did not start"_qs;
        }
        QProcessEnvironment environment = m_env.programEnvironment(u"xcb"_qs);
        environment.insert(u"DISPLAY"_qs, m_x.display());
        // English texts and dates in the format the checks expect, whatever the machine's language.
        environment.insert(u"LANG"_qs, u"C.UTF-8"_qs);
        environment.insert(u"LANGUAGE"_qs, u"C"_qs);
        environment.remove(u"QT_QPA_PLATFORMTHEME"_qs);
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(binary, {});
        if (!m_program.waitForStarted()) {
            return u"the program did not start"_qs;
        }
        const QString pid = QString::number(m_program.processId());
        QElapsedTimer waited;
        waited.start();
        while (m_window.isEmpty() && waited.elapsed() < 30000) {
            m_window =
                m_x.xdotool({u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, pid, u"--name"_qs, u"^Tarnwick$"_qs})
                    .section(u'\n', 0, 0);
            QTest::qWait(100);
        }
        if (m_window.isEmpty()) {
            return u"the main window did not show"_qs;
        }
        // The window gets the keyboard as a window manager gives it to a new window; no pointer is involved.
        m_x.xdotool({u"windowactivate"_qs, u"--sync"_qs, m_window});
        QTest::qWait(500);
        return {};
    }

    // Presses each key (xdotool's names, "ctrl+n"), with a pause after each for the program to answer.
    void keys(const QStringList& keys, int pause = 250)
    {
        for (const QString& key : keys) {
            m_x.xdotool({u"key"_qs, u"--clearmodifiers"_qs, key});
            QTest::qWait(pause);
        }
    }
    void type(const QString& text)
    {
        m_x.xdotool({u"type"_qs, u"--delay"_qs, u"60"_qs, text});
        QTest::qWait(300);
    }
    // The name of the window that has the keyboard.
    QString activeWindowName() const
    {
        return QString::fromUtf8(m_x.xdotool({u"getactivewindow"_qs, u"getwindowname"_qs}).toLatin1());
    }
    // Waits (up to 20 s) until the window manager has given the keyboard to a window whose name starts so: keys
    // typed before would go to the window that had it.
    bool waitForActiveWindow(const QString& start) const
    {
        return QTest::qWaitFor([&] { return activeWindowName().startsWith(start); }, 20000);
    }
    void shot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("TARNWICK_SHOTS");
        if (folder.isEmpty()) {
            return;
        }
        QProcess import;
        import.start(u"import"_qs, {u"-display"_qs, m_x.display(), u"-window"_qs, u"root"_qs,
                                    folder + u'/' + m_shotPrefix + name + u".png"_qs});
        import.waitForFinished(20000);
    }
    void setShotPrefix(const QString& prefix) { m_shotPrefix = prefix; }
    bool waitForExit(int ms) { return m_program.state() == QProcess::NotRunning || m_program.waitForFinished(ms); }
    const QProcess& program() const { return m_program; }
    QString dataFile() const { return m_env.applicationFolder() + u"/jobData.twk"_qs; }

private:
    VLXvfb m_x;
    VLTestEnvironment m_env;
    QProcess m_windowManager;
    QProcess m_program;
    QString m_window;
    QString m_shotPrefix;
};
} // namespace

class TestKeyboardWalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data();
    void walk();
};

void TestKeyboardWalk::walk_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<bool>("classic");
    QTest::newRow("tarnwick") << QStringLiteral(TARNWICK_BINARY) << false;
    QTest::newRow("tarnwick-classic") << QStringLiteral(TARNWICK_CLASSIC_BINARY) << true;
}

void TestKeyboardWalk::walk()
{
    QFETCH(QString, binary);
    QFETCH(bool, classic);
    for (const char* program : {"Xvfb", "xdotool", "openbox", "pdfinfo", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program))));
        }
    }
    QTemporaryDir out;
    const QString pdf = out.filePath(u"Acme invoice.pdf"_qs);
    Desk desk;
    desk.setShotPrefix(QString::fromLatin1(QTest::currentDataTag()) + u'-');
    const QString failed = desk.start(binary);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QDate today = QDate::currentDate();

    // A folder and two jobs in it, named in the title editor that opens on each new node; the second build opens
    // none, and a name is typed into the inspector, which Ctrl+I opens on its name field and Escape closes.
    const auto name = [&](const QString& text) {
        if (classic) {
            desk.keys({u"ctrl+i"_qs});
            QVERIFY(desk.waitForActiveWindow(u"Job"_qs));
            desk.keys({u"ctrl+a"_qs});
            desk.type(text);
            desk.keys({u"Return"_qs, u"Escape"_qs});
            QVERIFY(desk.waitForActiveWindow(u"Tarnwick"_qs));
        } else {
            desk.type(text);
            desk.keys({u"Return"_qs});
        }
    };
    desk.keys({u"ctrl+shift+n"_qs});
    name(u"Clients"_qs);
    desk.keys({u"ctrl+n"_qs});
    name(u"Acme"_qs);
    desk.keys({u"ctrl+n"_qs});
    name(u"Globex"_qs);
    if (QTest::currentTestFailed()) {
        return;
    }
    desk.shot(u"jobs"_qs);

    // Back to Acme, then into its task table; its context menu adds the first task.
    desk.keys({u"Up"_qs, u"Tab"_qs, u"Menu"_qs, u"Down"_qs, u"Return"_qs}, 400);
    if (classic) {
        // The second build opens no editor on a new task: F2 does.
        desk.keys({u"F2"_qs});
    }
    desk.type(u"Design"_qs);
    desk.keys({u"Return"_qs});
    desk.shot(u"first-task"_qs);

    // The time: 45 minutes typed into the time editor that the context menu opens (Shift+F10 this time).
    desk.keys({u"shift+F10"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Return"_qs}, 300);
    desk.type(u"45"_qs);
    desk.shot(u"time-editor"_qs);
    desk.keys({u"Return"_qs});
    // A second edit, typed and taken back with Escape.
    desk.keys({u"Menu"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Return"_qs}, 300);
    desk.type(u"12"_qs);
    desk.keys({u"Escape"_qs});

    // The date: two days on in the calendar, with the arrow keys; Return closes it.
    desk.keys({u"Menu"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Return"_qs}, 300);
    desk.keys({u"Right"_qs, u"Right"_qs});
    desk.shot(u"calendar"_qs);
    desk.keys({u"Return"_qs});

    // The note, written in its pop-up; Escape closes it and keeps what was written.
    desk.keys({u"Menu"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Down"_qs, u"Return"_qs}, 300);
    desk.type(u"Bring the drafts"_qs);
    desk.shot(u"note"_qs);
    desk.keys({u"Escape"_qs});

    // The timer on the selected task, for a few seconds: Space in the table starts and stops it.
    desk.keys({u"space"_qs});
    QTest::qWait(3500);
    desk.shot(u"timing"_qs);
    desk.keys({u"space"_qs});

    // A second task through the bar's "Add Task" button: Tab from the table goes through the bar's buttons from
    // the left (add job, remove job, timer, add task); Space presses it.
    desk.keys({u"Tab"_qs, u"Tab"_qs, u"Tab"_qs, u"Tab"_qs});
    desk.shot(u"add-task-focused"_qs);
    desk.keys({u"space"_qs}, 500);
    if (classic) {
        // Adding gave the keyboard back to the table, with the new task selected.
        desk.keys({u"F2"_qs});
    }
    desk.type(u"Review"_qs);
    desk.keys({u"Return"_qs});
    desk.shot(u"second-task"_qs);

    // The invoice: Ctrl+R opens the Reports window on the selected job, Return presses its default "Save…",
    // the save panel takes the file's path typed into its name field.
    desk.keys({u"ctrl+r"_qs});
    QVERIFY2(desk.waitForActiveWindow(u"Reports"_qs), qPrintable(desk.activeWindowName()));
    desk.shot(u"reports"_qs);
    desk.keys({u"Return"_qs});
    QVERIFY2(QTest::qWaitFor([&] { return !desk.activeWindowName().startsWith(u"Reports"_qs); }, 20000),
             "the save panel did not take the keyboard");
    desk.shot(u"save-panel"_qs);
    desk.keys({u"ctrl+a"_qs});
    desk.type(pdf);
    desk.keys({u"Return"_qs}, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pdf), 20000);
    // Saving ended the Reports window; opened again, Escape closes it.
    QVERIFY2(desk.waitForActiveWindow(u"Tarnwick"_qs), qPrintable(desk.activeWindowName()));
    desk.keys({u"ctrl+r"_qs});
    QVERIFY2(desk.waitForActiveWindow(u"Reports"_qs), qPrintable(desk.activeWindowName()));
    desk.keys({u"Escape"_qs});
    QVERIFY2(desk.waitForActiveWindow(u"Tarnwick"_qs), qPrintable(desk.activeWindowName()));

    desk.keys({u"ctrl+q"_qs}, 1000);
    if (!desk.waitForExit(30000)) {
        desk.shot(u"quit"_qs);
        QFAIL("Ctrl+Q did not quit");
    }
    QCOMPARE(desk.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(desk.program().exitCode(), 0);

    // What the file holds: the folder with both jobs, Acme's two tasks as typed.
    const std::unique_ptr<VLJobViewItem> root = readTree(desk.dataFile());
    QVERIFY(root && root->isGroup());
    QCOMPARE(root->asGroup()->numberOfChildren(), 1);
    const VLJobGroup* clients = root->asGroup()->childAtIndex(0)->asGroup();
    QVERIFY(clients);
    QCOMPARE(clients->displayName(), u"Clients"_qs);
    QCOMPARE(clients->numberOfChildren(), 2);
    const VLJob* acme = clients->childAtIndex(0)->asJob();
    const VLJob* globex = clients->childAtIndex(1)->asJob();
    QVERIFY(acme && globex);
    QCOMPARE(acme->displayName(), u"Acme"_qs);
    QCOMPARE(globex->displayName(), u"Globex"_qs);
    QCOMPARE(int(acme->tasks().size()), 2);
    const VLTask& design = *acme->tasks()[0];
    QCOMPARE(design.VL_TASK_DESCRIPTION(), u"Design"_qs);
    // 45 minutes typed, the cancelled 12 taken back, and the seconds the timer ran.
    QVERIFY2(design.seconds() >= 45 * 60 + 2 && design.seconds() < 45 * 60 + 30,
             qPrintable(QString::number(design.seconds())));
    QCOMPARE(design.date().toLocalTime().date(), today.addDays(2));
    QCOMPARE(design.note(), u"Bring the drafts"_qs);
    const VLTask& review = *acme->tasks()[1];
    QCOMPARE(review.VL_TASK_DESCRIPTION(), u"Review"_qs);
    QCOMPARE(review.seconds(), 0.0);
    QVERIFY(globex->tasks().empty());

    // The invoice as a PDF reader sees it.
    QVERIFY(VLPdfTools::pageCount(pdf) >= 1);
    const QString text = VLPdfTools::text(pdf);
    QVERIFY2(text.contains(u"Design"_qs) && text.contains(u"Review"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"0:45"_qs), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestKeyboardWalk)

#include "tst_keyboardwalk.moc"
