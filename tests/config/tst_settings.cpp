// Config.ini keys through their one typed reader each. A key with the settings-object rule must
// read what QSettings reads from the same file; a private-profile integer reads the leading
// digits of the text. Every row writes the value into every key, so no key escapes its rule.

#include "config/Settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quillon::config;

namespace {

// The integer a private-profile read takes from a text: blanks, a sign, then digits.
int leadingInteger(const QString &text)
{
    // Spaces and tabs are skipped before the number. The sign is kept inside the text that is
    // converted.
    int i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    // An empty or sign-only text converts to 0. Example: "30x" gives "30", which is 30.
    return text.mid(start, i - start).toInt();
}

// This builds the "Section/key" form that QSettings uses.
QString groupKey(const ConfigKey &key)
{
    return QLatin1String(key.section) + QLatin1Char('/') + QLatin1String(key.key);
}

} // namespace

// Each row rewrites the whole file and compares the Settings readers against QSettings reading the
// same bytes.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void integers_data();
    void integers();
    void texts_data();
    void texts();
    void startSpacing_data();
    void startSpacing();
    void absentKeysGiveDefaults();
    void writtenValuesReadBack();

private:
    // Writes every key of the table with the same text after '='.
    void writeAllKeys(const QByteArray &value);

    std::unique_ptr<QTemporaryDir> m_dir;
    // This is the Config.ini path inside the current row's directory.
    QString m_path;
};

void TestSettings::init()
{
    // A fresh file name per row: QSettings caches files by name within a process.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Config.ini"));
}

void TestSettings::writeAllKeys(const QByteArray &value)
{
    QByteArray text;
    QByteArray section;
    // A header is written whenever the section differs from the previous key's, so keys listed
    // together under one section share one header.
    for (const ConfigKey &key : configKeys()) {
        if (section != key.section) {
            section = key.section;
            text += "[" + section + "]\r\n";
        }
        text += QByteArray(key.key) + "=" + value + "\r\n";
    }
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The QFile destructor closes and flushes the file at the end of this function, before any
    // reader opens it.
    file.write(text);
}

void TestSettings::integers_data()
{
    QTest::addColumn<QByteArray>("stored");
    // settingsRule is what QSettings' toInt gives. profileRule is the leading integer of the text
    // QSettings returns.
    QTest::addColumn<int>("settingsRule");
    QTest::addColumn<int>("profileRule");

    // clang-format off
    QTest::newRow("plain number")                << QByteArray("30")              << 30 <<  30;
    // QSettings rejects the whole text "30x" as a number and gives 0. The leading digits still
    // give 30.
    QTest::newRow("digits then a letter")        << QByteArray("30x")             <<  0 <<  30;
    QTest::newRow("comment after the value")     << QByteArray("30 ; first host") << 30 <<  30;
    QTest::newRow("comment without blanks")      << QByteArray("1;note")          <<  1 <<   1;
    QTest::newRow("blank before the value")      << QByteArray(" 30")             << 30 <<  30;
    QTest::newRow("empty value")                 << QByteArray("")                <<  0 <<   0;
    QTest::newRow("negative")                    << QByteArray("-1")              << -1 <<  -1;
    // QSettings strips the quotes, so both rules see 7.
    QTest::newRow("quoted number")               << QByteArray("\"7\"")           <<  7 <<   7;
    // clang-format on
}

void TestSettings::integers()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, settingsRule);
    QFETCH(int, profileRule);

    writeAllKeys(stored);
    const Settings settings(m_path);
    const QSettings qt(m_path, QSettings::IniFormat);
    for (const ConfigKey &key : configKeys()) {
        const bool bySettings = key.rule == ReadRule::SettingsObject;
        // The reference is read first, which proves that each row's numbers really match Qt before
        // Settings is judged by them.
        const QVariant reference = qt.value(groupKey(key));
        // The expectation of the row is what Qt's reader gives, by the key's rule.
        QCOMPARE(bySettings ? reference.toInt() : leadingInteger(reference.toString()),
                 bySettings ? settingsRule : profileRule);
        // The default 20 is never returned here because every key is present. Even the empty row
        // reads 0, not the default.
        QCOMPARE(settings.readInt(key, 20), bySettings ? settingsRule : profileRule);
    }
    // The same value in the window and in quillonctl: both go through these.
    QCOMPARE(settings.ipStartIndex(), profileRule);
    QCOMPARE(settings.tabIndex(), settingsRule);
    QCOMPARE(settings.modifyIp(), settingsRule != 0);
}

void TestSettings::texts_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("profileRule"); // the settings rule is QSettings itself

    // clang-format off
    QTest::newRow("plain")                    << QByteArray("SimpChinese")        << QStringLiteral("SimpChinese");
    QTest::newRow("comment after the value")  << QByteArray("SimpChinese ; zh")   << QStringLiteral("SimpChinese ; zh");
    // Quotes are removed and the semicolon inside them stays part of the text.
    QTest::newRow("quoted semicolon")         << QByteArray("\"http://a/b;c\"")   << QStringLiteral("http://a/b;c");
    QTest::newRow("blanks around")            << QByteArray("  V1.0  ")           << QStringLiteral("V1.0");
    // The profile rule keeps both backslashes, with no unescaping.
    QTest::newRow("escaped backslash")        << QByteArray("C:\\\\logo")         << QStringLiteral("C:\\\\logo");
    // The profile rule keeps the comma as plain text. Settings-object keys get whatever QSettings
    // makes of it.
    QTest::newRow("comma makes a list")       << QByteArray("a, b")               << QStringLiteral("a, b");
    // clang-format on
}

void TestSettings::texts()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, profileRule);

    writeAllKeys(stored);
    const Settings settings(m_path);
    const QSettings qt(m_path, QSettings::IniFormat);
    for (const ConfigKey &key : configKeys()) {
        const QString expected =
            key.rule == ReadRule::SettingsObject ? qt.value(groupKey(key)).toString() : profileRule;
        QCOMPARE(settings.readText(key), expected);
    }
    // The language is read by the settings rule from themes/Solution.
    QCOMPARE(settings.language(), qt.value(QStringLiteral("themes/Solution")).toString());
}

void TestSettings::startSpacing_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected"); // -1: unset, the run keeps its own spacing

    // clang-format off
    QTest::newRow("plain number")            << QByteArray("250")           << 250;
    QTest::newRow("no spacing")              << QByteArray("0")             <<   0;
    QTest::newRow("comment after the value") << QByteArray("250 ; fast")    << 250;
    // Unlike the integer keys, a value that is not a non-negative number gives no spacing at all,
    // rather than 0 or -1.
    QTest::newRow("digits then a letter")    << QByteArray("0x")            <<  -1;
    QTest::newRow("empty value")             << QByteArray("")              <<  -1;
    QTest::newRow("negative")                << QByteArray("-1")            <<  -1;
    // clang-format on
}

void TestSettings::startSpacing()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);

    writeAllKeys(stored);
    const std::optional<int> spacing = Settings(m_path).startSpacingMs();
    QCOMPARE(spacing.value_or(-1), expected);
}

void TestSettings::absentKeysGiveDefaults()
{
    // The only key in the file is an unrelated one, so every reader below falls back to its
    // default.
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[UpgradeInfo]\r\nOther=1\r\n");
    file.close();
    const Settings settings(m_path);
    // This default of 20 matches the default that integers passes to readInt.
    QCOMPARE(settings.ipStartIndex(), 20);
    QCOMPARE(settings.tabIndex(), 0);
    QVERIFY(!settings.modifyIp());
    QVERIFY(settings.language().isEmpty());
    QVERIFY(settings.logoPaths().boot.isEmpty());
    QVERIFY(!settings.oemidSetEnabled());
    QCOMPARE(settings.uploadPort(), 0);
    QVERIFY(!settings.startSpacingMs());
}

void TestSettings::writtenValuesReadBack()
{
    // The file does not exist yet; the setters create it.
    Settings settings(m_path);
    QVERIFY(settings.setTabIndex(2));
    QVERIFY(settings.setAppLinks({QStringLiteral("http://ios/app"), QStringLiteral("http://a/b;c")}));
    QVERIFY(settings.setLogoPaths(
        {QStringLiteral("/p/boot.jpg"), QStringLiteral("/p/close.jpg"), QString(), QStringLiteral("/p/blind.gif")}));
    QVERIFY(settings.setOemidOptions(true, false));

    QCOMPARE(settings.tabIndex(), 2);
    QCOMPARE(settings.appLinks().android, QStringLiteral("http://a/b;c"));
    QCOMPARE(settings.appLinks().ios, QStringLiteral("http://ios/app"));
    QCOMPARE(settings.logoPaths().blind, QStringLiteral("/p/blind.gif"));
    QVERIFY(settings.logoPaths().loss.isEmpty());
    QVERIFY(settings.oemidSetEnabled());
    QVERIFY(!settings.oemidRepeatEnabled());
    // Reading back through QSettings shows that the tab index lands under
    // UpgradeInfo/nCurrentIndex. This is the key the window test reads through the private-profile
    // path.
    QCOMPARE(QSettings(m_path, QSettings::IniFormat).value(QStringLiteral("UpgradeInfo/nCurrentIndex")).toInt(), 2);
}

// These tests create no widgets, so no GUI application is started.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
