// CTarnwick in a temporary program directory: title, tabs, the tab index kept in Config.ini
// across runs, the exit question, the language switch, centring, and the SDK initialisation
// count seen through the SDK's C interface.

#include "app/gui/CTarnwick.h"
#include "config/BuildInfo.h"
#include "config/Startup.h"
#include "logo/gui/UpgradeLogoWidget.h"
#include "oemid/gui/SetOEMID.h"
#include "platform/IniSettings.h"
#include "platform/PrivateProfile.h"
#include "ui/CDialogTitle.h"
#include "ui/CMessageBox.h"
#include "upgrade/gui/UpgradeWidget.h"

#include "Vantry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <memory>
#include <vector>

// Test fixture for the main window. Qt Test calls init before and cleanup after each test function
// and each data row, so every window is built against its own empty program directory.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void titleAndTabs_data();
    void titleAndTabs();
    void tabIndexKeptAcrossRuns();
    void missingProgramDirSaid();
    void savedIndex_data();
    void savedIndex();
    void exitQuestion_data();
    void exitQuestion();
    void escapeKeepsEveryPage();
    void language_data();
    void language();
    void centredOnEveryResize();
    void sdkInitialisationsBalanced();

private:
    QString config() const { return m_dir->filePath(QStringLiteral("Config.ini")); }
    // The groupKey argument has the form "Section/Key". If the QVERIFY fails, it only returns from
    // this helper; the calling test goes on, but it is already marked failed.
    void writeConfig(const QString &groupKey, const QString &value)
    {
        QVERIFY(quillon::platform::IniSettings(config()).setValue(groupKey, value));
    }

    // This is the directory for the current row. init replaces it, so Config.ini never exists when
    // a test begins.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The variable is set before any CTarnwick is built, so the window reads and writes its
    // Config.ini inside the temporary directory.
    qputenv("QUILLON_PROGRAM_DIR", m_dir->path().toLocal8Bit());
}

void TestMainWindow::cleanup()
{
    // The responder is cleared so that a lambda which captured a finished test's locals by
    // reference can never be called again.
    CMessageBox::setResponder({});
    qunsetenv("QUILLON_PROGRAM_DIR");
}

void TestMainWindow::titleAndTabs_data()
{
    QTest::addColumn<QString>("version"); // null: no key
    QTest::newRow("version from Config.ini") << QStringLiteral("V1.0");
    QTest::newRow("no version: empty last field") << QString();
}

void TestMainWindow::titleAndTabs()
{
    QFETCH(QString, version);
    // Only a non-null version writes the key. The null row leaves Config.ini absent, which lets
    // the final check prove that building the window created no file.
    if (!version.isNull())
        writeConfig(QStringLiteral("Version/Version"), version);

    CTarnwick window;
    // The expected title comes from the same composeTitle the program uses. With a null version,
    // its last field is empty.
    const QString expected = quillon::config::composeTitle(
        QStringLiteral("DVR/NVR Quillon"), quillon::config::buildDate(), quillon::config::buildTime(), version);
    QCOMPARE(window.windowTitle(), expected);
    QCOMPARE(window.titleBar()->title(), expected);
    QCOMPARE(window.objectName(), QStringLiteral("CTarnwickClass"));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.titleBar()->height(), 35);
    // isVisibleTo is used instead of isVisible because this window is never shown.
    for (const char *name : {"SysMin", "SysMax", "SysClose"})
        QVERIFY(window.titleBar()->findChild<QToolButton *>(QLatin1String(name))->isVisibleTo(window.titleBar()));

    QTabWidget *tabs = window.tabWidget();
    QCOMPARE(tabs->count(), 3);
    QVERIFY(qobject_cast<UpgradeLogoWidget *>(tabs->widget(0)));
    QVERIFY(qobject_cast<UpgradeWidget *>(tabs->widget(1)));
    QVERIFY(qobject_cast<SetOEMID *>(tabs->widget(2)));
    QCOMPARE(tabs->tabText(0), QStringLiteral("UpgradeLogo"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Upgrade"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("set oemid"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(window.aboutLine()->text(), QStringLiteral("Program directory: ") + m_dir->path());
    // Reading the configuration must not create it; only the exit writes.
    QVERIFY(!version.isNull() || !QFile::exists(config()));
}

// A program folder named by QUILLON_PROGRAM_DIR that does not exist is said, not made.
void TestMainWindow::missingProgramDirSaid()
{
    // This path lies inside the temporary directory and is never created.
    const QString missing = m_dir->filePath(QStringLiteral("line-7"));
    qputenv("QUILLON_PROGRAM_DIR", missing.toLocal8Bit());
    {
        // The block makes the window's destruction happen before the check. Destruction writes
        // Config.ini, so this also proves that the exit did not create the directory.
        CTarnwick window;
        QCOMPARE(window.aboutLine()->text(),
                 QStringLiteral("Program directory: %1 does not exist: settings, reports and records cannot be kept")
                     .arg(missing));
    }
    QVERIFY(!QFileInfo::exists(missing));
}

void TestMainWindow::tabIndexKeptAcrossRuns()
{
    // The first run starts from no file. Destroying the window is what writes the index, as the
    // check after the block shows.
    QVERIFY(!QFile::exists(config()));
    {
        CTarnwick window;
        window.tabWidget()->setCurrentIndex(2);
    }
    QVERIFY(QFile::exists(config()));
    // Written through the settings path, read through the private-profile path.
    QCOMPARE(quillon::platform::GetPrivateProfileIntA("UpgradeInfo", "nCurrentIndex", -1,
                                                      config().toLocal8Bit().constData()),
             2);
    {
        CTarnwick window;
        QCOMPARE(window.tabWidget()->currentIndex(), 2);
        // The second run overwrites the stored 2, so the third window must start on tab 1.
        window.tabWidget()->setCurrentIndex(1);
    }
    CTarnwick window;
    QCOMPARE(window.tabWidget()->currentIndex(), 1);
}

void TestMainWindow::savedIndex_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selected");
    // Any text that is not an index from 0 to 2 selects the first tab. "3" is one past the last
    // index of the three tabs.
    QTest::newRow("not a number") << QStringLiteral("two") << 0;
    QTest::newRow("past the last tab") << QStringLiteral("3") << 0;
    QTest::newRow("negative") << QStringLiteral("-1") << 0;
    QTest::newRow("upgrade tab") << QStringLiteral("1") << 1;
}

void TestMainWindow::savedIndex()
{
    QFETCH(QString, stored);
    QFETCH(int, selected);
    // The raw text is written directly, so invalid values reach the window's own reader unchanged.
    writeConfig(QStringLiteral("UpgradeInfo/nCurrentIndex"), stored);
    CTarnwick window;
    QCOMPARE(window.tabWidget()->currentIndex(), selected);
}

void TestMainWindow::exitQuestion_data()
{
    // The answer is the index of the chosen button in the list checked below: 0 is "Yes" and 1 is
    // "No".
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Yes closes") << 0 << true;
    QTest::newRow("No keeps the window") << 1 << false;
}

void TestMainWindow::exitQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);

    QList<BoxRequest> asked;
    // The responder replaces the real box. It records each request and returns the row's answer
    // without showing any dialog.
    CMessageBox::setResponder([&](const BoxRequest &request) {
        asked.append(request);
        return answer;
    });
    CTarnwick window;
    window.show();
    // The window must be shown and exposed for the mouse click and the later visibility check to
    // mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.titleBar()->findChild<QToolButton *>(QStringLiteral("SysClose")), Qt::LeftButton);
    // One click must ask exactly once.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, int(BoxRequest::Question));
    QCOMPARE(asked[0].title, QString());
    QCOMPARE(asked[0].text, QStringLiteral("Are you sure you want to exit?"));
    QCOMPARE(asked[0].buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    QCOMPARE(asked[0].defaultButton, 1); // Return and Enter answer "No"
    QCOMPARE(window.isVisible(), !closes);
}

// The pages are dialogs inside the window: Escape, also a second one after a message box,
// must leave every page shown.
void TestMainWindow::escapeKeepsEveryPage()
{
    // Answering at once keeps showInformation from waiting on a real dialog.
    CMessageBox::setResponder([](const BoxRequest &) { return 0; });
    CTarnwick window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabWidget *tabs = window.tabWidget();
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        QWidget *page = tabs->currentWidget();
        QVERIFY(page->isVisible());
        QTest::keyClick(page, Qt::Key_Escape);
        CMessageBox::showInformation(page, QString(), QStringLiteral("text"));
        QTest::keyClick(page, Qt::Key_Escape);
        // The tab text in the failure message names the page that disappeared.
        QVERIFY2(page->isVisible(), qPrintable(tabs->tabText(index)));
    }
}

void TestMainWindow::language_data()
{
    QTest::addColumn<QString>("solution");
    QTest::addColumn<bool>("translated");
    QTest::newRow("SimpChinese") << QStringLiteral("SimpChinese") << true;
    // Only the exact text "SimpChinese" selects the translation.
    QTest::newRow("other letter case stays English") << QStringLiteral("simpchinese") << false;
    QTest::newRow("no key") << QString() << false;
}

void TestMainWindow::language()
{
    QFETCH(QString, solution);
    QFETCH(bool, translated);

    const QString languageDir = m_dir->filePath(QStringLiteral("language"));
    QVERIFY(QDir().mkpath(languageDir));
    // Both .qm files are copied from the build tree into the program directory's language folder,
    // where installTranslators is pointed below.
    for (const char *name : {"tarnwick_zh.qm", "SimpChinese_Qt.qm"}) {
        QVERIFY(QFile::copy(QStringLiteral(QUILLON_BIN_DIR "/language/") + QLatin1String(name),
                            languageDir + QLatin1Char('/') + QLatin1String(name)));
    }
    if (!solution.isNull())
        writeConfig(QStringLiteral("themes/Solution"), solution);

    const QList<QTranslator *> translators = quillon::config::installTranslators(
        QCoreApplication::instance(), m_dir->path(), quillon::config::readLanguage(m_dir->path()));
    // This row table expects one translator for English and two for Chinese.
    QCOMPARE(translators.size(), translated ? 2 : 1);
    QString tabText, question;
    {
        // Answering 1 ("No") means onClose records the question text but does not close the
        // window. The window is destroyed at the end of the block anyway.
        CMessageBox::setResponder([&](const BoxRequest &request) {
            question = request.text;
            return 1;
        });
        CTarnwick window;
        tabText = window.tabWidget()->tabText(1);
        window.onClose();
    }
    // The translators are removed and deleted so the next row starts in English again; the caller
    // owns what installTranslators returned.
    for (QTranslator *translator : translators) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QCOMPARE(tabText != QLatin1String("Upgrade"), translated);
    QCOMPARE(question != QLatin1String("Are you sure you want to exit?"), translated);
    // This guards against a translation that yields empty text, which would pass the comparison
    // above.
    QVERIFY(!tabText.isEmpty());
}

void TestMainWindow::centredOnEveryResize()
{
    CTarnwick window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The full screen geometry, not the available geometry, is the reference for centring.
    const QRect screen = window.screen()->geometry();
    // The tabs' minimum sizes may widen a requested size; the actual one is centred.
    for (const QSize &size : {QSize(700, 500), QSize(781, 533)}) {
        window.resize(size);
        // QTRY_COMPARE polls, because the move after a resize can arrive later. For example, on a
        // 1920x1080 screen at 0,0 a 700x500 window belongs at (610, 290).
        QTRY_COMPARE(window.pos(), QPoint(screen.x() + (screen.width() - window.width()) / 2,
                                          screen.y() + (screen.height() - window.height()) / 2));
    }
    // Maximising fills the available geometry, which is the screen without areas such as a
    // taskbar.
    window.titleBar()->onMaxNormal(true);
    QCOMPARE(window.size(), window.screen()->availableGeometry().size());
}

// The window and each tab hold one initialisation and release it; the library stays usable
// while any is held and is released by the last cleanup.
void TestMainWindow::sdkInitialisationsBalanced()
{
    std::vector<char> buffer(SDK_SEARCH_BUFFER_SIZE);
    int32_t filled = 0;
    // A non-zero search result is taken to mean that the library is initialised.
    auto usable = [&] { return SdkSearchDevice(buffer.data(), SDK_SEARCH_BUFFER_SIZE, &filled, 10) != 0; };

    // This check needs every earlier test to have left no initialisation behind.
    QVERIFY(!usable());
    SdkInit(nullptr, nullptr); // the test's own hold
    {
        // The heap allocation lets the window be destroyed at a chosen point while the test still
        // holds its own initialisation.
        auto window = std::make_unique<CTarnwick>();
        QVERIFY(usable());
        // The window's own cleanup comes first; the tabs still log out afterwards.
        window.reset();
    }
    QVERIFY2(usable(), "the window released more than it initialised");
    SdkCleanup();
    QVERIFY2(!usable(), "an initialisation of the window or a tab was never released");
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
