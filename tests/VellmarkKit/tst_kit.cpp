/*
 * Checks the kit's size and image functions on plain values, and its folder and layout functions
 * through what they leave behind. The tests that touch folders or stored layouts create a
 * VLTestEnvironment first and take the expected paths from it. A failing check returns from its
 * test at once, so global state such as the log sink has to be put back before the checks.
 */
#include "KRUtility.h"
#include "VLAlert.h"
#include "VLLog.h"
#include "VLTestEnvironment.h"
#include "VellmarkFileManager.h"
#include "VellmarkFoundation.h"
#include "VellmarkSplitView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSplitter>
#include <QTest>

// The kit's five operations, and the data folder built on the first.
class TestKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resizeMaintainingAspect_data();
    void resizeMaintainingAspect();
    void flipTurnsUpsideDown();
    void applicationSupportFolderIsTheXdgDataHome();
    void folderThatCannotBeCreatedIsLogged();
    void splitLayoutIsStoredUnderItsName();
};

// The box is 200 by 200 and the smaller of the two ratios scales both sides: 400 x 100 takes 200 /
// 400 = 0.5 and becomes 200 x 50, while 20 x 10 takes 10 and becomes 200 x 100. A side of 0 has no
// ratio and yields an empty size.
void TestKit::resizeMaintainingAspect_data()
{
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QSizeF>("fitted");
    QTest::newRow("wide") << QSizeF(400, 100) << QSizeF(200, 50);
    QTest::newRow("tall") << QSizeF(100, 400) << QSizeF(50, 200);
    QTest::newRow("square") << QSizeF(300, 300) << QSizeF(200, 200);
    QTest::newRow("small is enlarged") << QSizeF(20, 10) << QSizeF(200, 100);
    QTest::newRow("empty") << QSizeF(0, 50) << QSizeF(0, 0);
}

void TestKit::resizeMaintainingAspect()
{
    QFETCH(QSizeF, natural);
    QFETCH(QSizeF, fitted);
    QCOMPARE(VellmarkFoundation::resizeMaintainingAspect(natural, QSizeF(200, 200)), fitted);
}

void TestKit::flipTurnsUpsideDown()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    // One red corner tells the flip from a half turn, which would carry it to (1, 1) instead of
    // (0, 1).
    image.setPixelColor(0, 0, Qt::red);
    const QImage flipped = VellmarkFoundation::flip(image);
    QCOMPARE(flipped.pixelColor(0, 1), QColor(Qt::red));
    QCOMPARE(flipped.pixelColor(0, 0), QColor(Qt::white));
}

void TestKit::applicationSupportFolderIsTheXdgDataHome()
{
    VLTestEnvironment env;
    QCOMPARE(VellmarkFileManager::findSystemFolderType(VellmarkFileManager::kApplicationSupportFolderType,
                                                       VellmarkFileManager::kUserDomain),
             std::optional<QString>(env.dataHome()));
    // Another folder type or domain is not one the kit knows.
    QVERIFY(!VellmarkFileManager::findSystemFolderType(0x646f6373, VellmarkFileManager::kUserDomain));
    // The folder must be absent first; only then does its presence below show that the call made
    // it.
    QVERIFY(!QFile::exists(env.applicationFolder()));
    QCOMPARE(KRUtility::applicationSupportFolder(), std::optional<QString>(env.applicationFolder()));
    QVERIFY(QFileInfo(env.applicationFolder()).isDir());
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestKit::folderThatCannotBeCreatedIsLogged()
{
    VLTestEnvironment env;
    // A file where the data home folder belongs: nothing can be made inside it.
    const QString dataHomeFile = env.dataHome();
    // The folder has to go before a file can be opened under the same name.
    QVERIFY(QDir(dataHomeFile).removeRecursively());
    QFile asFile(dataHomeFile);
    QVERIFY(asFile.open(QIODevice::WriteOnly));
    asFile.close();

    QStringList log;
    VLLog::setSink([&log](const QString& line) { log.append(line); });
    const std::optional<QString> folder = KRUtility::applicationSupportFolder();
    // The sink holds a reference to the local `log`, so it is taken out before the comparisons,
    // which may leave the function early.
    VLLog::setSink({});
    // The path is returned even though the folder could not be made; the failure shows only in the
    // log.
    QCOMPARE(folder, std::optional<QString>(env.applicationFolder()));
    QCOMPARE(log, QStringList{u"Unable to create application support directory at location: \"%1\""_qs.arg(
                      env.applicationFolder())});
}

void TestKit::splitLayoutIsStoredUnderItsName()
{
    VLTestEnvironment env;
    // The splitter belongs to `parent` and the labels to the splitter, so the test's stack widgets
    // free them all.
    const auto makeSplitter = [](QWidget& parent) {
        auto* splitter = new QSplitter(&parent);
        splitter->addWidget(new QLabel(u"left"_qs));
        splitter->addWidget(new QLabel(u"right"_qs));
        parent.resize(600, 300);
        splitter->resize(600, 300);
        splitter->setSizes({150, 450});
        return splitter;
    };
    QWidget first;
    QSplitter* a = makeSplitter(first);
    // Nothing stored yet: the layout it has stays.
    const QList<int> initial = a->sizes();
    VellmarkSplitView::loadLayoutWithName(a, u"mainSplitView"_qs);
    QCOMPARE(a->sizes(), initial);
    a->setSizes({400, 200});
    // The sizes are read back because QSplitter fits the requested ones to the room left beside
    // its handle.
    const QList<int> stored = a->sizes();
    VellmarkSplitView::storeLayoutWithName(a, u"mainSplitView"_qs);

    QWidget second;
    QSplitter* b = makeSplitter(second);
    // Both splitters start alike, so `initial` holds for this one too. Loading an unknown name
    // first shows that the name selects the layout.
    VellmarkSplitView::loadLayoutWithName(b, u"otherName"_qs);
    QCOMPARE(b->sizes(), initial);
    VellmarkSplitView::loadLayoutWithName(b, u"mainSplitView"_qs);
    QCOMPARE(b->sizes(), stored);
}

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
