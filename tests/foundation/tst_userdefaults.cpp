/*
 * Checks a settings store in which a stored value hides the registered default, and removing it
 * brings the default back. Some tests build a store directly, on a file in a temporary directory
 * or with no path given, and register their own small defaults. The others go through a test
 * environment and the shared controller, which reaches the same store by "values." key paths. A
 * data-driven test separately checks that the shipped defaults contain each listed key.
 */
#include "VLTestEnvironment.h"
#include "VLUserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The settings store: registration domain, persistence, key paths and bindings.
class TestUserDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedDefaultsCoverEverySetting_data();
    void shippedDefaultsCoverEverySetting();
    void storedValuesWinAndPersistAsText();
    void changeSignalPerKey();
    void keyPathsAndBindings();
    void revertToInitialValues();
};

void TestUserDefaults::shippedDefaultsCoverEverySetting_data()
{
    QTest::addColumn<QString>("key");
    // The key doubles as the row name, so a failing run names the setting that has no shipped
    // default.
    for (const char* key :
         {"dateFormat", "hourlyRate", "invoiceAddress", "currencyCode", "roundReportTimes", "roundAmount",
          "reportsShowSeconds", "reportsShowDate", "reportsShowNote", "includeCVCHeaders", "taskDeleteCheck",
          "maxIdleTime", "showBadge", "showTimeStamp", "VLUpdateCheckInterval", "jobRow"}) {
        QTest::newRow(key) << QString::fromLatin1(key);
    }
}

void TestUserDefaults::shippedDefaultsCoverEverySetting()
{
    QFETCH(QString, key);
    // Only presence is checked, so a changed default value still passes here.
    QVERIFY(VLUserDefaults::initialValuesFromResource().contains(key));
}

void TestUserDefaults::storedValuesWinAndPersistAsText()
{
    // Declared outside the inner block so that the directory, and the file in it, outlive both
    // stores.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Tarnwick.conf"_qs);
    {
        VLUserDefaults defaults(path);
        defaults.registerDefaults({{u"roundAmount"_qs, 15}, {u"reportsShowDate"_qs, true}});
        QCOMPARE(defaults.integerForKey(u"roundAmount"_qs), 15);
        defaults.setObject(30, u"roundAmount"_qs);
        defaults.setObject(false, u"reportsShowDate"_qs);
        defaults.setObject(u"EUR"_qs, u"currencyCode"_qs);
        defaults.synchronize();
    }
    // The first store is already destroyed, so whatever this one knows beyond its registered
    // defaults has to come from the file.
    VLUserDefaults reread(path);
    // The registered 15 and true differ from the stored 30 and false, so a store that ignored the
    // file would fail below. currencyCode is not registered at all.
    reread.registerDefaults({{u"roundAmount"_qs, 15}, {u"reportsShowDate"_qs, true}});
    QCOMPARE(reread.integerForKey(u"roundAmount"_qs), 30);
    QCOMPARE(reread.boolForKey(u"reportsShowDate"_qs), false);
    QCOMPARE(reread.stringForKey(u"currencyCode"_qs), u"EUR"_qs);
    // Unknown keys answer nothing: booleans off, numbers 0, strings null.
    QVERIFY(!reread.objectForKey(u"missing"_qs).isValid());
    QCOMPARE(reread.boolForKey(u"missing"_qs), false);
    QCOMPARE(reread.doubleForKey(u"missing"_qs), 0.0);
    QVERIFY(reread.stringForKey(u"missing"_qs).isNull());
    // Removing a stored value falls back to the registration domain.
    reread.removeObjectForKey(u"roundAmount"_qs);
    QCOMPARE(reread.integerForKey(u"roundAmount"_qs), 15);
}

void TestUserDefaults::changeSignalPerKey()
{
    VLUserDefaults defaults{QString()};
    defaults.registerDefaults({{u"showBadge"_qs, true}});
    QObject context;
    int badgeChanges = 0;
    defaults.connectKey(u"showBadge"_qs, &context, [&] { ++badgeChanges; });
    defaults.setObject(true, u"showBadge"_qs); // same effective value: no change
    QCOMPARE(badgeChanges, 0);
    defaults.setObject(false, u"showBadge"_qs);
    // A write to another key must leave the count at 1.
    defaults.setObject(5, u"other"_qs);
    QCOMPARE(badgeChanges, 1);
    defaults.removeObjectForKey(u"showBadge"_qs); // back to the registered true
    QCOMPARE(badgeChanges, 2);
}

void TestUserDefaults::keyPathsAndBindings()
{
    VLTestEnvironment env;
    VLUserDefaultsController* controller = VLUserDefaultsController::sharedUserDefaultsController();
    // Compares addresses: the controller has to work on the environment's own store, or the write
    // through the key path below would not show up in env.defaults().
    QCOMPARE(controller->defaults(), &env.defaults());
    QCOMPARE(controller->integerForKeyPath(u"values.roundAmount"_qs), 15);
    QVERIFY(!controller->valueForKeyPath(u"roundAmount"_qs).isValid()); // not a "values." path
    QObject context;
    QVariantList seen;
    controller->bind(u"values.maxIdleTime"_qs, &context, [&](const QVariant& v) { seen.append(v); });
    controller->setValueForKeyPath(20, u"values.maxIdleTime"_qs);
    QCOMPARE(seen.size(), 2); // the value at binding time, then the change
    QCOMPARE(seen.last().toInt(), 20);
    QCOMPARE(env.defaults().integerForKey(u"maxIdleTime"_qs), 20);
}

void TestUserDefaults::revertToInitialValues()
{
    VLTestEnvironment env;
    VLUserDefaultsController* controller = VLUserDefaultsController::sharedUserDefaultsController();
    env.set(u"roundAmount"_qs, 60);
    // A key outside the initial values: the revert takes roundAmount from 60 to 15 but must leave
    // this 1 alone.
    env.set(u"unrelated"_qs, 1);
    controller->revertToInitialValues();
    QCOMPARE(env.defaults().integerForKey(u"roundAmount"_qs), 15);
    QCOMPARE(env.defaults().integerForKey(u"unrelated"_qs), 1);
}

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
