/*
 * Checks the permission bits that the program leaves on its data folder, lock file, logo and
 * settings under a fixed umask. Each table row names one thing to make, the mode it had beforehand
 * and the mode it must end with. The row first plants any old item, then runs the real code that
 * creates or reuses it, and finally reads the mode back from disk. A separate case covers a data
 * folder that is a symbolic link. The umask belongs to the whole process, so it is set before the
 * first row and put back after the last.
 */
#include "KRUtility.h"
#include "VLDataFolderLock.h"
#include "VLLogoImage.h"
#include "VLTestEnvironment.h"
#include "VLUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <sys/stat.h>

namespace {
enum class Made
{
    DataFolder,
    LockFile,
    Logo,
    SettingsFolder,
    SettingsFile,
};

int modeOf(const QString& path)
{
    // lstat reads a link's own mode rather than its target's, so callers must pass the path whose
    // bits they mean.
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // No expected mode is negative, so a missing path fails the comparison instead of passing
        // by chance.
        return -1;
    }
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of
    // these would show as a difference too.
    return int(info.st_mode & 07777);
}

bool makeWithMode(const QString& path, bool folder, int mode)
{
    if (folder ? !QDir().mkpath(path) : !QFile(path).open(QIODevice::WriteOnly)) {
        return false;
    }
    // The creation calls are subject to the umask, while chmod sets the bits exactly. A folder
    // made under 022 would come out as 0755 at most, never as the 0750 that the link case asks
    // for.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}
} // namespace

// QTest keeps table cells in QVariant, so the enum needs a metatype before it can be a column. The
// macro specialises a Qt template and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Made)

// What Tarnwick writes of the user's own data is the user's alone under the usual umask 022: files 0600, folders
// 0700, also where an earlier start left them readable by everyone.
class TestFileModes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_umask = ::umask(022); }
    void cleanupTestCase() { ::umask(m_umask); }
    void privateWhateverTheUmask_data();
    void privateWhateverTheUmask();
    void dataFolderLinkedElsewhereIsLeftAlone();

private:
    mode_t m_umask = 0;
};

void TestFileModes::privateWhateverTheUmask_data()
{
    QTest::addColumn<Made>("made");
    // The mode of what an earlier start left in place; 0 for nothing there.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("expected");
    QTest::newRow("data folder, new") << Made::DataFolder << 0 << 0700;
    QTest::newRow("data folder, left readable") << Made::DataFolder << 0755 << 0700;
    QTest::newRow("lock file") << Made::LockFile << 0 << 0600;
    QTest::newRow("logo, new") << Made::Logo << 0 << 0600;
    QTest::newRow("logo, replacing a readable one") << Made::Logo << 0644 << 0600;
    QTest::newRow("settings folder, new") << Made::SettingsFolder << 0 << 0700;
    QTest::newRow("settings folder, left readable") << Made::SettingsFolder << 0755 << 0700;
    QTest::newRow("settings file, new") << Made::SettingsFile << 0 << 0600;
    QTest::newRow("settings file, left readable") << Made::SettingsFile << 0644 << 0600;
}

void TestFileModes::privateWhateverTheUmask()
{
    QFETCH(Made, made);
    QFETCH(int, before);
    QFETCH(int, expected);
    VLTestEnvironment env;
    const QString dataFolder = env.applicationFolder();
    const QString settingsFolder = env.configHome() + u"/Tarnwick"_qs;
    const QString settingsFile = settingsFolder + u"/Tarnwick.conf"_qs;
    QString path;
    switch (made) {
    case Made::DataFolder:
        path = dataFolder;
        break;
    case Made::LockFile:
        path = dataFolder + u'/' + VLDataFolderLock::lockFileName();
        break;
    case Made::Logo:
        path = dataFolder + u"/logo.tiff"_qs;
        break;
    case Made::SettingsFolder:
        path = settingsFolder;
        break;
    case Made::SettingsFile:
        path = settingsFile;
        break;
    }
    const bool folder = made == Made::DataFolder || made == Made::SettingsFolder;
    if (before != 0) {
        // A file left by an earlier start needs its parent folder first; that folder only gets the
        // mode the umask allows.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(makeWithMode(path, folder, before));
    }

    // Runs for every row: it is the step under test for the data folder, and the lock file and
    // logo are then written inside that folder.
    const std::optional<QString> found = KRUtility::applicationSupportFolder();
    QCOMPARE(found, std::optional<QString>(dataFolder));
    // Declared outside the branch so that the lock is still held when the mode is read at the end.
    VLDataFolderLock lock(dataFolder);
    if (made == Made::LockFile) {
        QVERIFY(lock.tryLock());
    }
    if (made == Made::Logo) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QCOMPARE(VLLogoImage::write(image, path), QString());
    }
    if (made == Made::SettingsFolder || made == Made::SettingsFile) {
        VLUserDefaults settings(settingsFile);
        settings.setObject(u"Jane Doe, 1 High Street"_qs, u"invoiceAddress"_qs);
        settings.synchronize();
        // The file planted for the "left readable" row is empty, so a size above zero proves that
        // the settings were really written.
        QVERIFY(QFile(settingsFile).size() > 0);
    }
    // Compared as octal text so that a failure reads as 644 against 600, not as 420 against 384.
    QCOMPARE(QString::number(modeOf(path), 8), QString::number(expected, 8));
}

// A data folder that is a link the user made to a folder elsewhere is used as it is: its modes are the user's choice.
void TestFileModes::dataFolderLinkedElsewhereIsLeftAlone()
{
    VLTestEnvironment env;
    const QString elsewhere = env.dataHome() + u"/shared"_qs;
    // 0750 differs from both 0700 and 0755, so tightening the folder or resetting it to the usual
    // mode would each be noticed.
    QVERIFY(makeWithMode(elsewhere, true, 0750));
    QVERIFY(QFile::link(elsewhere, env.applicationFolder()));
    QCOMPARE(KRUtility::applicationSupportFolder(), std::optional<QString>(env.applicationFolder()));
    // Reads the target, not the link, since modeOf would report the link's own bits.
    QCOMPARE(QString::number(modeOf(elsewhere), 8), u"750"_qs);
}

QTEST_GUILESS_MAIN(TestFileModes)
#include "tst_filemodes.moc"
