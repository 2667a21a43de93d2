/*
 * Drives the save and import panels in two ways. The scripted tests queue an answer, call the
 * panel function, and then check both its result and the request it recorded. The real-dialog
 * tests queue nothing for the call under test, so a QFileDialog opens and blocks; a timer set
 * beforehand then operates it from inside the dialog's own event loop. The panels remember the
 * last folder and any queued answers between calls, so this state is reset around every test.
 */
#include "VLAlert.h"
#include "VLPanels.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The archive panels: what they ask, what they answer, and the real dialogs behind them.
class TestPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs init() and cleanup() around every data row, not just every function, so no row
    // sees the folder, answers or alerts of another.
    void init();
    void cleanup();

    void saveProposesACleanedName_data();
    void saveProposesACleanedName();
    void saveAnswers_data();
    void saveAnswers();
    void addedExtensionAsksBeforeReplacing_data();
    void addedExtensionAsksBeforeReplacing();
    void importAsksForSeveralArchives();
    void panelsOpenWhereTheLastOneEnded();
    void realSaveDialog();
    void realImportDialog();

private:
    // Runs `answer` on the modal dialog once it is up, while `panel` waits for it.
    void whileDialogIsUp(const std::function<void(QFileDialog*)>& answer);

    // Serves as HOME for all tests, so the real home folder is neither read nor proposed.
    QTemporaryDir m_dir;
};

void TestPanels::init()
{
    VLPanels::reset();
    VLAlert::clearShownAlerts();
    // QDir::homePath() reads HOME, which makes the starting folder of a panel predictable.
    qputenv("HOME", m_dir.path().toUtf8());
}

void TestPanels::cleanup()
{
    VLPanels::reset();
}

void TestPanels::saveProposesACleanedName_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("job") << u"Acme"_qs << u"Acme"_qs;
    QTest::newRow("all jobs") << u"All Jobs"_qs << u"All Jobs"_qs;
    // A slash would turn the name into a path, so it becomes a dash: "Acme/Beta" is proposed as
    // "Acme-Beta". In the next row a leading dot, which would hide the file, is replaced in the
    // same way.
    QTest::newRow("slash") << u"Acme/Beta"_qs << u"Acme-Beta"_qs;
    QTest::newRow("hidden") << u".plan"_qs << u"-plan"_qs;
}

void TestPanels::saveProposesACleanedName()
{
    QFETCH(QString, displayName);
    QFETCH(QString, proposed);
    // Cancelling is enough here: the request is recorded whatever the answer, and only the request
    // is of interest.
    VLPanels::setNextCancel();
    QCOMPARE(VLPanels::saveJobArchive(displayName), std::nullopt);
    QCOMPARE(VLPanels::shownPanels().size(), 1);
    const VLPanels::Request& request = VLPanels::shownPanels().first();
    QCOMPARE(request.kind, VLPanels::Kind::Save);
    QCOMPARE(request.title, u"Save Job Archive"_qs);
    QCOMPARE(request.proposedName, proposed);
    QCOMPARE(request.defaultSuffix, u"twk"_qs);
    QCOMPARE(request.nameFilters, QStringList{u"Job Archives (*.twk)"_qs});
    QVERIFY(request.canCreateDirectories);
    QVERIFY(!request.allowsMultipleSelection);
}

void TestPanels::saveAnswers_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // inside the panel's folder; empty: nothing
    QTest::newRow("cancel") << true << QString() << QString();
    QTest::newRow("with extension") << false << u"Acme.twk"_qs << u"Acme.twk"_qs;
    // The extension is matched without regard to case, so "Acme.TWK" is kept and does not become
    // "Acme.TWK.twk".
    QTest::newRow("extension in capitals") << false << u"Acme.TWK"_qs << u"Acme.TWK"_qs;
    QTest::newRow("no extension") << false << u"Acme"_qs << u"Acme.twk"_qs;
    // A foreign extension is kept as part of the name and the right one is added after it, giving
    // "Acme.txt.twk".
    QTest::newRow("another extension") << false << u"Acme.txt"_qs << u"Acme.txt.twk"_qs;
    QTest::newRow("subfolder") << false << u"sub/Acme"_qs << u"sub/Acme.twk"_qs;
}

void TestPanels::saveAnswers()
{
    QFETCH(bool, cancel);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    if (cancel) {
        VLPanels::setNextCancel();
    } else {
        VLPanels::setNextFileName(typed);
    }
    const std::optional<QString> path = VLPanels::saveJobArchive(u"Acme"_qs);
    if (expected.isEmpty()) {
        QCOMPARE(path, std::nullopt);
    } else {
        QVERIFY(path);
        // The typed names are relative and must come back as absolute paths below the folder that
        // the panel showed.
        QCOMPARE(*path, QDir(VLPanels::shownPanels().first().directory).absoluteFilePath(expected));
    }
    // No row picks a file that already exists, so the question about replacing must not appear.
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestPanels::addedExtensionAsksBeforeReplacing_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    // The buttons are numbered in the order they are shown: the first is Replace and the second is
    // Cancel.
    QTest::newRow("replace") << int(VLAlert::FirstButton) << true;
    QTest::newRow("cancel") << int(VLAlert::SecondButton) << false;
}

// The panel confirmed "notes.txt"; the file written is "notes.txt.twk", which is someone else's: ask again.
void TestPanels::addedExtensionAsksBeforeReplacing()
{
    QFETCH(int, answer);
    QFETCH(bool, written);
    QTemporaryDir folder;
    // Only the name with the added extension exists; the typed "notes.txt" does not. An alert can
    // therefore only come from a check made after the extension was added.
    const QString existing = folder.filePath(u"notes.txt.twk"_qs);
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    VLPanels::setNextFileName(folder.filePath(u"notes.txt"_qs));
    // Queued before the save call, because the alert is raised and answered inside it.
    VLAlert::setNextAnswer(answer);
    const std::optional<QString> path = VLPanels::saveJobArchive(u"Acme"_qs);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().buttons, (QStringList{u"Replace"_qs, u"Cancel"_qs}));
    QVERIFY(VLAlert::shownAlerts().first().message.contains(u"notes.txt.twk"_qs));
    // Refusing the replacement must look to the caller just like a cancelled panel: no path at
    // all.
    QCOMPARE(path.has_value(), written);
    if (written) {
        QCOMPARE(*path, existing);
    }
}

void TestPanels::importAsksForSeveralArchives()
{
    // Two answers are queued for two panels: the first call takes the names and the second takes
    // the cancel. One name is absolute and must stay as it is, while the other is completed with
    // the panel's folder.
    VLPanels::setNextFileNames({u"/a/One.twk"_qs, u"Two.twk"_qs});
    VLPanels::setNextCancel();
    const QStringList chosen = VLPanels::importJobArchives();
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.first(), u"/a/One.twk"_qs);
    QCOMPARE(chosen.last(), QDir(VLPanels::shownPanels().first().directory).absoluteFilePath(u"Two.twk"_qs));
    QVERIFY(VLPanels::importJobArchives().isEmpty());

    // The cancelled panel is recorded as well, so the details below are read from the first one.
    QCOMPARE(VLPanels::shownPanels().size(), 2);
    const VLPanels::Request& request = VLPanels::shownPanels().first();
    QCOMPARE(request.kind, VLPanels::Kind::Open);
    QCOMPARE(request.title, u"Import Job Archive"_qs);
    QCOMPARE(request.acceptLabel, u"Import"_qs);
    QCOMPARE(request.nameFilters, QStringList{u"Job Archives (*.twk)"_qs});
    QVERIFY(request.allowsMultipleSelection);
    QVERIFY(!request.canCreateDirectories);
}

void TestPanels::panelsOpenWhereTheLastOneEnded()
{
    // Nothing chosen yet: the home folder (this test's HOME has no Documents folder).
    VLPanels::setNextCancel();
    VLPanels::importJobArchives();
    QCOMPARE(VLPanels::shownPanels().last().directory, QDir::homePath());

    QTemporaryDir folder;
    VLPanels::setNextFileName(folder.filePath(u"Acme"_qs));
    // A save moves the folder and the import after it must open there, which shows that both kinds
    // of panel share one remembered folder.
    QVERIFY(VLPanels::saveJobArchive(u"Acme"_qs));
    VLPanels::setNextCancel();
    VLPanels::importJobArchives();
    QCOMPARE(VLPanels::shownPanels().last().directory, folder.path());
    // A cancelled panel does not move the folder.
    VLPanels::setNextCancel();
    VLPanels::importJobArchives();
    QCOMPARE(VLPanels::shownPanels().last().directory, folder.path());
}

// Must be called before the panel function, which doesn't return until the dialog closes. The zero
// timer fires once the dialog's event loop runs. The function object is copied into the timer
// because the caller's temporary is gone by then; the locals it refers to stay valid, as the
// calling test is still waiting in the panel call.
void TestPanels::whileDialogIsUp(const std::function<void(QFileDialog*)>& answer)
{
    QTimer::singleShot(0, this, [answer] {
        QFileDialog* dialog = nullptr;
        // Polls while processing events, since the timer can fire before the dialog has become the
        // active modal widget.
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())));
        answer(dialog);
        // Whatever the answer did, the panel must not stay up and hang the test.
        QTimer::singleShot(2000, dialog, [dialog] {
            qWarning("the panel did not close");
            static_cast<QDialog*>(dialog)->reject();
        });
    });
}

// The real dialog, as the user meets it: the title, the proposed name in the name field, the extension added.
void TestPanels::realSaveDialog()
{
    QTemporaryDir folder;
    VLPanels::setNextFileName(folder.filePath(u"seed"_qs)); // makes the folder the default one
    // Uses up the scripted answer, so the next call has none left and opens the real dialog.
    QVERIFY(VLPanels::saveJobArchive(u"x"_qs));
    QString title;
    QString field;
    whileDialogIsUp([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        // This is the object name of the name field in Qt's own widget dialog; a native dialog
        // would have no such child.
        auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
        // A failure here leaves only the lambda, not the test function; the two-second timer then
        // closes the dialog.
        QVERIFY(edit);
        field = edit->text();
        // Return accepts the proposed name untouched, so the result shows the whole path from
        // "Acme/Beta" through "Acme-Beta" to "Acme-Beta.twk".
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const std::optional<QString> path = VLPanels::saveJobArchive(u"Acme/Beta"_qs);
    QCOMPARE(title, u"Save Job Archive"_qs);
    QCOMPARE(field, u"Acme-Beta"_qs);
    QCOMPARE(path, folder.filePath(u"Acme-Beta.twk"_qs));

    whileDialogIsUp([](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QCOMPARE(VLPanels::saveJobArchive(u"Acme"_qs), std::nullopt);
}

void TestPanels::realImportDialog()
{
    QTemporaryDir folder;
    for (const QString& name : {u"One.twk"_qs, u"Two.twk"_qs}) {
        QFile file(folder.filePath(name));
        // The files must exist because the dialog's mode accepts existing files only.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    VLPanels::setNextFileName(folder.filePath(u"seed.twk"_qs));
    QVERIFY(!VLPanels::importJobArchives().isEmpty());
    // These start with values that the checks below reject, so a lambda that never ran can't pass
    // for a correct dialog.
    bool readOnly = false;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString acceptLabel;
    whileDialogIsUp([&](QFileDialog* dialog) {
        readOnly = dialog->testOption(QFileDialog::ReadOnly);
        mode = dialog->fileMode();
        acceptLabel = dialog->labelText(QFileDialog::Accept);
        auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
        QVERIFY(edit);
        // Qt's dialog reads several names from one field when each is in quotes, and looks for
        // them in the folder it shows.
        edit->setText(u"\"One.twk\" \"Two.twk\""_qs);
        QPushButton* import = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // Finding the button by its label also proves that the accept label reached the
            // visible button.
            if (button->text() == u"Import"_qs) {
                import = button;
            }
        }
        QVERIFY(import);
        QTest::mouseClick(import, Qt::LeftButton);
    });
    const QStringList chosen = VLPanels::importJobArchives();
    QVERIFY(readOnly);
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    QCOMPARE(acceptLabel, u"Import"_qs);
    QCOMPARE(chosen, (QStringList{folder.filePath(u"One.twk"_qs), folder.filePath(u"Two.twk"_qs)}));
}

// Widgets need a QApplication, so the main macro is the one with GUI support.
QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
