// Every visible text of every tab, read from the live widgets under the Chinese translator,
// differs from its English source, or is one of the few texts that stay as they are. A text
// built in a way the extraction cannot see shows up here even when the .ts file is complete.

#include "app/gui/CTarnwick.h"
#include "config/Startup.h"
#include "ui/CMessageBox.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// Texts that read the same in both languages: names of things, numbers, protocol words.
const QStringList kStayAsTheyAre = {
    QStringLiteral("265X->264      "),
    QStringLiteral("CloudID"),
    QStringLiteral("DevType"),
};

struct Text
{
    QString where;
    QString text;
};

// Every text a user sees on the window, in a fixed order (the widgets' creation order).
QList<Text> visibleTexts(QWidget *window)
{
    QList<Text> texts;
    auto add = [&texts](const QObject *object, const QString &what, const QString &text) {
        texts.append({QStringLiteral("%1 %2 (%3)")
                          .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(), what),
                      text});
    };
    for (QObject *object : window->findChildren<QObject *>()) {
        if (auto *button = qobject_cast<QAbstractButton *>(object); button && !button->text().isEmpty())
            add(object, QStringLiteral("text"), button->text());
        if (auto *label = qobject_cast<QLabel *>(object); label && !label->text().isEmpty())
            add(object, QStringLiteral("text"), label->text());
        if (auto *group = qobject_cast<QGroupBox *>(object); group && !group->title().isEmpty())
            add(object, QStringLiteral("title"), group->title());
        if (auto *edit = qobject_cast<QLineEdit *>(object); edit && !edit->placeholderText().isEmpty())
            add(object, QStringLiteral("placeholder"), edit->placeholderText());
        if (auto *action = qobject_cast<QAction *>(object); action && !action->text().isEmpty())
            add(object, QStringLiteral("action"), action->text());
        if (auto *widget = qobject_cast<QWidget *>(object); widget && !widget->toolTip().isEmpty())
            add(object, QStringLiteral("tool tip"), widget->toolTip());
        if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(object, QStringLiteral("tab %1").arg(i), tabs->tabText(i));
        }
        if (auto *view = qobject_cast<QTableView *>(object); view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                add(object, QStringLiteral("header %1").arg(column),
                    view->model()->headerData(column, Qt::Horizontal).toString());
        }
    }
    return texts;
}

bool staysAsItIs(const QString &text)
{
    // No letters (numbers, punctuation), one of the names above, a value shown after its name
    // ("OEMID:000") or a link.
    return !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) || kStayAsTheyAre.contains(text) ||
           text.startsWith(QLatin1String("OEMID:")) || text.contains(QLatin1String("://"));
}

} // namespace

class TestLiveTranslations : public QObject
{
    Q_OBJECT

private slots:
    void everyVisibleTextTranslated();
};

void TestLiveTranslations::everyVisibleTextTranslated()
{
    QTemporaryDir dir;
    qputenv("QUILLON_PROGRAM_DIR", QFile::encodeName(dir.path()));
    qputenv("VANTRY_STATE", "-");
    CMessageBox::setResponder([](const BoxRequest &) { return 0; });
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("language"))));
    for (const char *name : {"tarnwick_zh.qm", "SimpChinese_Qt.qm"}) {
        QVERIFY(QFile::copy(QStringLiteral(QUILLON_BIN_DIR "/language/") + QLatin1String(name),
                            dir.filePath(QStringLiteral("language/")) + QLatin1String(name)));
    }

    QList<Text> english;
    {
        CTarnwick window;
        english = visibleTexts(&window);
    }
    const QList<QTranslator *> translators =
        quillon::config::installTranslators(QCoreApplication::instance(), dir.path(), QStringLiteral("SimpChinese"));
    QList<Text> chinese;
    {
        CTarnwick window;
        chinese = visibleTexts(&window);
    }
    for (QTranslator *translator : translators) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }

    QCOMPARE(chinese.size(), english.size());
    QStringList untranslated;
    for (int i = 0; i < english.size(); ++i) {
        QCOMPARE(chinese[i].where, english[i].where);
        if (chinese[i].text == english[i].text && !staysAsItIs(english[i].text))
            untranslated << QStringLiteral("%1: \"%2\"").arg(english[i].where, english[i].text);
    }
    QVERIFY2(english.size() > 40, "the walk reaches every tab's widgets");
    QVERIFY2(untranslated.isEmpty(), qPrintable(QLatin1Char('\n') + untranslated.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestLiveTranslations)
#include "tst_live_translations.moc"
