// Config.ini through its two access paths: the settings object (IniSettings, "group/key") and
// the private-profile stand-ins. Both share one reader and writer, so a key written by one
// path must read back through the other, with the same defaults and number rules.

#include "platform/IniFile.h"
#include "platform/IniSettings.h"
#include "platform/PrivateProfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/stat.h>

using namespace quillon::platform;

// Each test gets a fresh folder from init, so Config.ini starts absent. m_path8 is the local 8-bit
// form that the profile functions take.
class TestIni : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void defaults();
    void numbers_data();
    void numbers();
    void stringBufferIsCutAndTerminated();
    void rewriteKeepsOtherLinesAndCreatesFile();
    void oddFileReadsAsDefaults_data();
    void oddFileReadsAsDefaults();
    void unreadFileIsNeverWrittenBack_data();
    void unreadFileIsNeverWrittenBack();
    void rewriteKeepsThePermissions();

private:
    QString m_path;
    QByteArray m_path8;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every test function and every data row. Replacing the previous QTemporaryDir deletes
// the old folder and its files.
void TestIni::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Config.ini"));
    m_path8 = m_path.toLocal8Bit();
}

void TestIni::roundTrip_data()
{
    QTest::addColumn<bool>("writeThroughSettings");
    QTest::addColumn<QString>("value");

    // Each row writes through one path and reads through both. The row with blanks checks that
    // inner spaces survive. The empty row checks that an empty value counts as present, not
    // absent.
    QTest::newRow("settings writes, profile reads") << true << QStringLiteral("V1.0");
    QTest::newRow("profile writes, settings reads") << false << QStringLiteral("V1.0");
    QTest::newRow("number, settings writes") << true << QStringLiteral("2");
    QTest::newRow("number, profile writes") << false << QStringLiteral("42");
    QTest::newRow("text with blanks inside") << true << QStringLiteral("http://a b/c?x=1");
    QTest::newRow("empty value") << false << QString();
}

void TestIni::roundTrip()
{
    QFETCH(bool, writeThroughSettings);
    QFETCH(QString, value);

    // A second key in the same section must survive the write of the first.
    QVERIFY(WritePrivateProfileStringA("UpgradeInfo", "StartIndex", "20", m_path8.constData()));
    if (writeThroughSettings) {
        QVERIFY(IniSettings(m_path).setValue(QStringLiteral("UpgradeInfo/ModifyIP"), value));
    } else {
        QVERIFY(WritePrivateProfileStringA("UpgradeInfo", "ModifyIP", value.toLocal8Bit().constData(),
                                           m_path8.constData()));
    }

    char buffer[64];
    // The return value counts the characters copied, without the terminator. For the empty row it
    // must be 0, not the length of "absent", which shows the key was found with an empty value.
    const uint32_t length =
        GetPrivateProfileStringA("UpgradeInfo", "ModifyIP", "absent", buffer, sizeof buffer, m_path8.constData());
    QCOMPARE(QString::fromLocal8Bit(buffer, length), value);
    const IniSettings settings(m_path);
    QVERIFY(settings.contains(QStringLiteral("UpgradeInfo/ModifyIP")));
    QCOMPARE(settings.value(QStringLiteral("UpgradeInfo/ModifyIP")).toString(), value);
    // Section and key names match without regard to case, on both paths.
    QCOMPARE(settings.value(QStringLiteral("upgradeinfo/modifyip")).toString(), value);
    // StartIndex was written as the text "20" before the tested write, and it must still read as
    // the number 20 on both paths.
    QCOMPARE(GetPrivateProfileIntA("UPGRADEINFO", "STARTINDEX", -1, m_path8.constData()), 20);
    QCOMPARE(settings.intValue(QStringLiteral("UpgradeInfo/StartIndex"), -1), 20);
}

void TestIni::defaults()
{
    // First with no file at all, then with the section present but not the key.
    for (int pass = 0; pass < 2; ++pass) {
        const IniSettings settings(m_path);
        QCOMPARE(settings.value(QStringLiteral("themes/Solution"), QString()).toString(), QString());
        // With no default given, a missing key yields an invalid QVariant rather than an empty
        // string.
        QVERIFY(!settings.value(QStringLiteral("themes/Solution")).isValid());
        QCOMPARE(settings.intValue(QStringLiteral("UpgradeInfo/nCurrentIndex"), 0), 0);
        QCOMPARE(settings.intValue(QStringLiteral("UpgradeInfo/StartIndex"), 20), 20);
        QVERIFY(!settings.contains(QStringLiteral("UpgradeInfo/nCurrentIndex")));
        QCOMPARE(GetPrivateProfileIntA("UpgradeInfo", "StartIndex", 20, m_path8.constData()), 20);
        char buffer[64];
        // 12 is the length of "default link": the default is copied and counted as a stored value
        // would be.
        QCOMPARE(GetPrivateProfileStringA("AppLink", "IOS", "default link", buffer, sizeof buffer, m_path8.constData()),
                 12u);
        QCOMPARE(QByteArray(buffer), QByteArray("default link"));
        // Reading alone must not create the file; it appears only through the writes at the end of
        // pass 0.
        QVERIFY(!QFile::exists(m_path) || pass == 1);
        QVERIFY(WritePrivateProfileStringA("UpgradeInfo", "Other", "1", m_path8.constData()));
        QVERIFY(WritePrivateProfileStringA("AppLink", "Android", "x", m_path8.constData()));
    }
}

void TestIni::numbers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("settingsValue"); // intValue with default 20
    QTest::addColumn<int>("profileValue");  // GetPrivateProfileIntA with default 20

    // The paths differ only for digits followed by other characters: intValue reads all of "12abc"
    // as no number, giving 0, while the profile call keeps the leading 12. Text that is no number
    // reads 0 on both, not the default 20, because the key exists.
    QTest::newRow("plain") << QStringLiteral("7") << 7 << 7;
    QTest::newRow("negative") << QStringLiteral("-3") << -3 << -3;
    QTest::newRow("not a number reads 0, not the default") << QStringLiteral("abc") << 0 << 0;
    QTest::newRow("empty value reads 0") << QString() << 0 << 0;
    QTest::newRow("digits then junk: profile reads the digits") << QStringLiteral("12abc") << 0 << 12;
    QTest::newRow("blanks around are dropped") << QStringLiteral("  5  ") << 5 << 5;
}

void TestIni::numbers()
{
    QFETCH(QString, stored);
    QFETCH(int, settingsValue);
    QFETCH(int, profileValue);

    // The value is written as a string, so these rows test only the rules for reading numbers.
    QVERIFY(IniSettings(m_path).setValue(QStringLiteral("UpgradeInfo/nCurrentIndex"), stored));
    QCOMPARE(IniSettings(m_path).intValue(QStringLiteral("UpgradeInfo/nCurrentIndex"), 20), settingsValue);
    QCOMPARE(GetPrivateProfileIntA("UpgradeInfo", "nCurrentIndex", 20, m_path8.constData()), profileValue);
}

void TestIni::stringBufferIsCutAndTerminated()
{
    QVERIFY(WritePrivateProfileStringA("Logo", "Boot", "C:/logo/boot.jpg", m_path8.constData()));
    // Eight bytes hold 7 characters plus the terminator, so "C:/logo/boot.jpg" is cut to "C:/logo"
    // and the call returns 7. The 'x' fill shows the terminator was written, since
    // QByteArray(buffer) stops at the first zero.
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    QCOMPARE(GetPrivateProfileStringA("Logo", "Boot", "", buffer, sizeof buffer, m_path8.constData()), 7u);
    QCOMPARE(QByteArray(buffer), QByteArray("C:/logo"));
}

void TestIni::rewriteKeepsOtherLinesAndCreatesFile()
{
    // init gave a fresh folder, so the first setValue must create the file.
    QVERIFY(!QFile::exists(m_path));
    QVERIFY(IniSettings(m_path).setValue(QStringLiteral("UpgradeInfo/nCurrentIndex"), 2));
    QVERIFY(QFile::exists(m_path));

    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    // Adds a comment and a section by hand, with CRLF line ends; the rewrites through both paths
    // that follow must keep them.
    file.write("; hand-written note\r\n[themes]\r\nSolution=SimpChinese\r\n");
    file.close();

    QVERIFY(WritePrivateProfileStringA("UpgradeInfo", "nCurrentIndex", "1", m_path8.constData()));
    QVERIFY(IniSettings(m_path).setValue(QStringLiteral("Version/Version"), QStringLiteral("V1.0")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("; hand-written note"), text.constData());
    // A single occurrence shows the profile write replaced nCurrentIndex in place rather than
    // adding a second line.
    QCOMPARE(text.count("nCurrentIndex"), 1);
    QCOMPARE(IniSettings(m_path).value(QStringLiteral("themes/Solution")).toString(), QStringLiteral("SimpChinese"));
    QCOMPARE(IniSettings(m_path).intValue(QStringLiteral("UpgradeInfo/nCurrentIndex")), 1);
    QCOMPARE(IniSettings(m_path).value(QStringLiteral("Version/Version")).toString(), QStringLiteral("V1.0"));
}

// A FIFO would block the reader for ever, a huge file would fill the memory: both read as no
// Config.ini at all.
void TestIni::oddFileReadsAsDefaults_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO") << true;
    QTest::newRow("sparse 4 GiB file") << false;
}

void TestIni::oddFileReadsAsDefaults()
{
    QFETCH(bool, fifo);
    if (fifo) {
        QCOMPARE(::mkfifo(m_path8.constData(), 0600), 0);
    } else {
        QFile huge(m_path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write("[UpgradeInfo]\r\nStartIndex=7\r\n");
        // Grows the file from its 29 written bytes to 4 << 30 bytes, 4 GiB, with the rest left as
        // a hole.
        QVERIFY(huge.resize(qint64(4) << 30));
    }
    // Both paths return the default 20, not the 7 in the first lines, so the file was not read at
    // all.
    QCOMPARE(GetPrivateProfileIntA("UpgradeInfo", "StartIndex", 20, m_path8.constData()), 20);
    QCOMPARE(IniSettings(m_path).intValue(QStringLiteral("UpgradeInfo/StartIndex"), 20), 20);
}

// A settings file read as defaults is never rewritten from them: the settings it holds (or
// the file a link names, or the FIFO) stay as they are, by either access path.
void TestIni::unreadFileIsNeverWrittenBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("over 1 MiB") << QStringLiteral("large");
    QTest::newRow("link to a file") << QStringLiteral("link");
}

void TestIni::unreadFileIsNeverWrittenBack()
{
    QFETCH(QString, kind);
    const QString other = m_dir->filePath(QStringLiteral("other.ini"));
    QByteArray content = "[UpgradeInfo]\r\nStartIndex=7\r\n";
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(m_path8.constData(), 0600), 0);
    } else if (kind == QLatin1String("large")) {
        // 1 << 20 bytes of comment push the file just past 1 MiB.
        content += "; " + QByteArray(1 << 20, 'x') + "\r\n";
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    } else {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        QVERIFY(QFile::link(other, m_path));
    }
    // All three ways of changing the file must report failure; the checks that follow confirm that
    // nothing on disk changed.
    QVERIFY(!IniSettings(m_path).setValue(QStringLiteral("Logo/boot"), QStringLiteral("a.jpg")));
    QVERIFY(!WritePrivateProfileStringA("Logo", "boot", "a.jpg", m_path8.constData()));
    QVERIFY(!IniFile(m_path).remove(QStringLiteral("UpgradeInfo"), QStringLiteral("StartIndex")));
    struct stat st
    {
    };
    // lstat rather than stat, so a link is seen as itself: it must still be a link, not a regular
    // file put in its place.
    QCOMPARE(::lstat(m_path8.constData(), &st), 0);
    QCOMPARE(S_ISFIFO(st.st_mode), kind == QLatin1String("fifo"));
    QCOMPARE(S_ISLNK(st.st_mode), kind == QLatin1String("link"));
    if (kind != QLatin1String("fifo")) {
        QFile file(kind == QLatin1String("link") ? other : m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
    // No Config.ini.part may be left beside the file either.
    QVERIFY(!QFile::exists(m_path + QStringLiteral(".part")));
}

// A private settings file stays private when a setting is written.
void TestIni::rewriteKeepsThePermissions()
{
    QVERIFY(IniSettings(m_path).setValue(QStringLiteral("UpgradeInfo/nCurrentIndex"), 2));
    // The mode is narrowed after the first write, so the second setValue rewrites a file whose
    // mode is 0600, and that mode must still hold afterwards.
    QCOMPARE(::chmod(m_path8.constData(), 0600), 0);
    QVERIFY(IniSettings(m_path).setValue(QStringLiteral("UpgradeInfo/nCurrentIndex"), 1));
    struct stat st
    {
    };
    QCOMPARE(::stat(m_path8.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // The value changed too, so the mode was not kept merely by skipping the write.
    QCOMPARE(IniSettings(m_path).intValue(QStringLiteral("UpgradeInfo/nCurrentIndex")), 1);
}

QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
