// The GUI-free start-up pieces: build date and time parsing, the window title, the language
// selector and the style sheet with "@skinpath".

#include "config/BuildInfo.h"
#include "config/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon::config;

// Checks the start-up helpers that need no GUI, with each slot feeding a data table through one
// free function. Build-date texts in the compiler's "Mmm dd yyyy" form become dates, and a date, a
// time and a version are joined into a window title. The language comes from a Config.ini in a
// folder, and a Chinese choice falls back to English with a note when no font can show it. A style
// sheet read from skin/style.css under the program folder gets every "@skinpath" replaced by that
// folder.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void buildDate_data();
    void buildDate();
    void title_data();
    void title();
    void languageFromConfig();
    void chineseNeedsAFont_data();
    void chineseNeedsAFont();
    void styleSheet_data();
    void styleSheet();
};

void TestStartup::buildDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    // A day below 10 comes padded with a blank rather than a zero, as in the compiler's date text,
    // and must still give the same kind of date.
    QTest::newRow("two-digit day") << QStringLiteral("May 11 2021") << QDate(2021, 5, 11);
    QTest::newRow("one-digit day padded with a blank") << QStringLiteral("May  1 2021") << QDate(2021, 5, 1);
    QTest::newRow("last month") << QStringLiteral("Dec 31 1999") << QDate(1999, 12, 31);
    // A month name outside the English three-letter ones gives a null QDate, which compares equal
    // to the default-constructed expectation.
    QTest::newRow("unknown month") << QStringLiteral("Mai 11 2021") << QDate();
}

void TestStartup::buildDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(parseBuildDate(text), date);
    // The program's own compile date and time always parse.
    QVERIFY(quillon::config::buildDate().isValid());
    QVERIFY(quillon::config::buildTime().isValid());
}

void TestStartup::title_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("title");

    // The title is the product name, the date as yyyyMMdd, "R" with the time as hhmmss, then the
    // version, all separated by single blanks: May 11 2021 and 19:24:35 give 20210511 R192435.
    QTest::newRow("example build") << QStringLiteral("May 11 2021") << QStringLiteral("19:24:35")
                                   << QStringLiteral("V1.0") << QStringLiteral("DVR/NVR Quillon 20210511 R192435 V1.0");
    // The blank-padded day still yields two digits, so May  1 becomes 0501 and the date part keeps
    // eight digits.
    QTest::newRow("day 1 to 9 keeps 8 digits")
        << QStringLiteral("May  1 2021") << QStringLiteral("07:04:05") << QStringLiteral("V1.0")
        << QStringLiteral("DVR/NVR Quillon 20210501 R070405 V1.0");
    // An empty version still gets its separating blank, so the title ends in one.
    QTest::newRow("no version ends in a blank") << QStringLiteral("Jan 02 2024") << QStringLiteral("00:00:00")
                                                << QString() << QStringLiteral("DVR/NVR Quillon 20240102 R000000 ");
}

void TestStartup::title()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, version);
    QFETCH(QString, title);
    QCOMPARE(composeTitle(QStringLiteral("DVR/NVR Quillon"), parseBuildDate(date), parseBuildTime(time), version),
             title);
}

void TestStartup::languageFromConfig()
{
    QTemporaryDir dir;
    // A fresh temporary folder has no Config.ini, which gives an empty selector, the same value
    // chooseLanguage treats as English.
    QCOMPARE(readLanguage(dir.path()), QString());
    QFile config(dir.filePath(QStringLiteral("Config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The selector is the Solution key under the [themes] group; CRLF line endings must still
    // parse.
    config.write("[themes]\r\nSolution=SimpChinese\r\n");
    config.close();
    QCOMPARE(readLanguage(dir.path()), QStringLiteral("SimpChinese"));
}

void TestStartup::chineseNeedsAFont_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("fontInstalled");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("note");

    QTest::newRow("Chinese with a font") << QStringLiteral("SimpChinese") << true << QStringLiteral("SimpChinese")
                                         << false;
    // Without a font the language comes back empty and a note says why, so the caller can fall
    // back to English and report it.
    QTest::newRow("Chinese without a font: English and a note")
        << QStringLiteral("SimpChinese") << false << QString() << true;
    QTest::newRow("English needs no font") << QString() << false << QString() << false;
    // Only the Chinese selector needs the font check; any other value passes through unchanged
    // even with fontInstalled false.
    QTest::newRow("another selector is not Chinese")
        << QStringLiteral("English") << false << QStringLiteral("English") << false;
}

void TestStartup::chineseNeedsAFont()
{
    QFETCH(QString, configured);
    QFETCH(bool, fontInstalled);
    QFETCH(QString, shown);
    QFETCH(bool, note);
    const LanguageChoice choice = chooseLanguage(configured, fontInstalled);
    QCOMPARE(choice.language, shown);
    // A note counts as present exactly when its text is non-empty.
    QCOMPARE(!choice.note.isEmpty(), note);
    if (note) // English, for whoever reads standard error
        QVERIFY(choice.note.contains(QLatin1String("no font with Chinese characters")));
}

void TestStartup::styleSheet_data()
{
    QTest::addColumn<QByteArray>("sheet"); // null: no file at all
    QTest::addColumn<QString>("expected"); // "%1" stands for the program directory

    // Replacement is global: the back-to-back "@skinpath@skinpath" becomes the folder path twice.
    QTest::newRow("every occurrence replaced")
        << QByteArray("A{image:url(@skinpath/a.png)}B{image:url(@skinpath/b.png)}@skinpath@skinpath")
        << QStringLiteral("A{image:url(%1/a.png)}B{image:url(%1/b.png)}%1%1");
    QTest::newRow("sheet without it is unchanged")
        << QByteArray("QWidget { color: red; }") << QStringLiteral("QWidget { color: red; }");
    // The match is case-sensitive.
    QTest::newRow("other letter case is not replaced")
        << QByteArray("url(@SkinPath/a.png)") << QStringLiteral("url(@SkinPath/a.png)");
    QTest::newRow("empty file gives an empty sheet") << QByteArray("") << QString();
    // A null array makes the test skip creating the file, so an empty style.css and an absent one
    // must both give an empty sheet.
    QTest::newRow("missing file gives an empty sheet") << QByteArray() << QString();
}

void TestStartup::styleSheet()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // The sheet goes to skin/style.css under the temporary folder, which loadStyleSheet receives
    // as the program directory.
    if (!sheet.isNull()) {
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("skin")));
        QFile file(dir.filePath(QStringLiteral("skin/style.css")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sheet);
    }
    // The folder path is substituted only when the expected text has a "%1", because QString::arg
    // on a text without a placeholder warns and returns it unchanged.
    QCOMPARE(loadStyleSheet(dir.path()), expected.contains(QLatin1String("%1")) ? expected.arg(dir.path()) : expected);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
