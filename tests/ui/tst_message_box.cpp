// The program's message box run for real (buttons clicked on the shown box) and through the
// test responder, and the toolkit box wrapper answered by the same responder.

#include "ui/CMessageBox.h"
#include "ui/StandardBox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Scans every top-level widget and returns the first visible CMessageBox, or nullptr. The tests
// use it both to find the box while its modal loop runs and, once the show call has returned, to
// check that no box is left on screen.
CMessageBox *shownBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<CMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Runs `inspect` on the box once it is shown (the modal loop is running then).
void whenShown(std::function<void(CMessageBox *)> inspect)
{
    // The timer has no parent and polls every 10 ms. It fires inside the modal loop that the show
    // call starts, so the inspection happens while the caller is still blocked. It deletes itself
    // with deleteLater once it has found a box.
    auto *poll = new QTimer;
    // `inspect` is captured by value, so the lambda keeps working after whenShown has returned.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        if (CMessageBox *box = shownBox()) {
            // The timer is stopped before `inspect` runs. `inspect` spins the event loop
            // (QTRY_VERIFY, clicks), and a timer still running would call it again on the same
            // box.
            poll->stop();
            poll->deleteLater();
            inspect(box);
        }
    });
    poll->start(10);
}

using Show = int (*)(QWidget *, const QString &, const QString &, const QString &, const QString &, const QString &);

} // namespace

// Each slot shows a box through one of CMessageBox's static show functions or StandardBox and
// checks the index it answers. The last two slots set a responder instead of showing anything.
class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function. It clears the responder so that one set by a
    // test does not answer the boxes of the tests that run after it.
    void cleanup() { CMessageBox::setResponder({}); }
    void clickedButtonIndex_data();
    void clickedButtonIndex();
    void escapeAnswersWithLastButton();
    void keyAnswersDefaultButton_data();
    void keyAnswersDefaultButton();
    void defaultButtonLooksDefault();
    void responderAnswersWithoutShowing();
    void standardBoxGoesThroughResponder();
};

// `kind` indexes the show table: 1 is information, 2 warning, 3 critical, 4 question. `given`
// holds the three button texts passed in, `shown` the texts expected on the box, and `click` the
// index both clicked and expected back. An all-empty `given` shows a lone "OK`; an empty middle
// text is dropped, so in the last row "c" becomes index 1.
void TestMessageBox::clickedButtonIndex_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("click");

    QTest::newRow("empty first text gives OK")
        << 1 << QStringList{QString(), QString(), QString()} << QStringList{QStringLiteral("OK")} << 0;
    QTest::newRow("question Yes/No, No is 1")
        << 4 << QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QString()}
        << QStringList{QStringLiteral("Yes"), QStringLiteral("No")} << 1;
    QTest::newRow("three buttons, third is 2")
        << 2 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << 2;
    QTest::newRow("empty second text skipped") << 3 << QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")}
                                               << QStringList{QStringLiteral("a"), QStringLiteral("c")} << 1;
}

void TestMessageBox::clickedButtonIndex()
{
    QFETCH(int, kind);
    QFETCH(QStringList, given);
    QFETCH(QStringList, shown);
    QFETCH(int, click);

    // Entry 0 is nullptr so that `kind` can be used as the index as it stands, from 1 to 4.
    const Show show[] = {nullptr, CMessageBox::showInformation, CMessageBox::showWarning, CMessageBox::showCritical,
                         CMessageBox::showQuestion};
    QStringList seenButtons;
    QString seenText;
    bool iconShown = false;
    // This runs inside the modal loop of the show call below, which is still blocked, so the
    // locals captured by reference are still alive.
    whenShown([&](CMessageBox *box) {
        seenButtons = box->buttonTexts();
        // The message label and the icon label are found by object name inside the box's panel.
        seenText = box->panel()->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
        const QLabel *icon = box->panel()->findChild<QLabel *>(QStringLiteral("msgboxex_icon_label"));
        // A non-null pixmap means an icon was loaded for this kind.
        iconShown = !icon->pixmap().isNull();
        // Waits until the panel is on screen before clicking.
        QTRY_VERIFY(box->panel()->isVisible());
        const QList<QPushButton *> buttons = box->panel()->findChildren<QPushButton *>();
        // Matches buttons by text. In the row "empty second text skipped", click 1 picks
        // seenButtons[1] = "c", and the show call must then answer 1.
        for (QPushButton *b : buttons) {
            if (b->text() == seenButtons.value(click))
                QTest::mouseClick(b, Qt::LeftButton);
        }
    });
    // Blocks until a button closes the box. The result is the button's index among the shown
    // texts, not among the given ones.
    const int answer =
        show[kind](nullptr, QStringLiteral("Tips"), QStringLiteral("Done."), given.at(0), given.at(1), given.at(2));
    QCOMPARE(answer, click);
    QCOMPARE(seenButtons, shown);
    QCOMPARE(seenText, QStringLiteral("Done."));
    QVERIFY2(iconShown, "the icon of the kind comes from the resources");
    // The clicked box must be gone, not just hidden behind another window.
    QVERIFY(!shownBox());
}

// Escape must not answer with button 0: for the exit question that is "Yes".
void TestMessageBox::escapeAnswersWithLastButton()
{
    // Escape goes to the panel. On a Yes/No question it must give 1, the last button "No".
    whenShown([](CMessageBox *box) {
        QTRY_VERIFY(box->panel()->isVisible());
        QTest::keyClick(box->panel(), Qt::Key_Escape);
    });
    QCOMPARE(CMessageBox::showQuestion(nullptr, QString(), QStringLiteral("Are you sure you want to exit?"),
                                       QStringLiteral("Yes"), QStringLiteral("No")),
             1);
}

// `answer` is the index of the button that must be drawn as the default and the index a key press
// must return. For the Yes/No question that is No (1); for an information box, an error box or a
// two-button warning it is the first button (0).
void TestMessageBox::keyAnswersDefaultButton_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");

    const QStringList yesNo{QStringLiteral("Yes"), QStringLiteral("No"), QString()};
    const QStringList ok{QString(), QString(), QString()};
    const QStringList two{QStringLiteral("a"), QStringLiteral("b"), QString()};
    // clang-format off
    QTest::newRow("Return on the exit question is No") << 4 << yesNo << int(Qt::Key_Return) << 1;
    QTest::newRow("Enter on the exit question is No")  << 4 << yesNo << int(Qt::Key_Enter)  << 1;
    QTest::newRow("Space on the exit question is No")  << 4 << yesNo << int(Qt::Key_Space)  << 1;
    QTest::newRow("Return on an information box")      << 1 << ok    << int(Qt::Key_Return) << 0;
    QTest::newRow("Enter on an error box")             << 3 << ok    << int(Qt::Key_Enter)  << 0;
    QTest::newRow("Return on a warning, first button") << 2 << two   << int(Qt::Key_Return) << 0;
    // clang-format on
}

// Return and Enter answer the default button; the focus is on it, so Space does too.
void TestMessageBox::keyAnswersDefaultButton()
{
    QFETCH(int, kind);
    QFETCH(QStringList, given);
    QFETCH(int, key);
    QFETCH(int, answer);

    const Show show[] = {nullptr, CMessageBox::showInformation, CMessageBox::showWarning, CMessageBox::showCritical,
                         CMessageBox::showQuestion};
    // Captured by value; the row's `key` and `answer` are copied in.
    whenShown([key, answer](CMessageBox *box) {
        QTRY_VERIFY(box->panel()->isVisible());
        // The button the key answers is the one drawn as the default, and the only one.
        const QList<QPushButton *> buttons = box->panel()->findChildren<QPushButton *>();
        QVERIFY(!buttons.isEmpty());
        // Exactly one button may be default: the one whose index in buttonTexts equals `answer`.
        // This ties the look of the box to what the key does.
        for (QPushButton *button : buttons)
            QCOMPARE(button->isDefault(), box->buttonTexts().indexOf(button->text()) == answer);
        // Space only presses a focused push button, so the key is sent to the panel's focus widget
        // when there is one. The Space row therefore also checks that focus sits on the default
        // button.
        QWidget *target = box->panel()->focusWidget() ? box->panel()->focusWidget() : box->panel();
        QTest::keyClick(target, static_cast<Qt::Key>(key));
    });
    // The same show table as in clickedButtonIndex, called with the row's three button texts.
    QCOMPARE(show[kind](nullptr, QString(), QStringLiteral("text"), given.at(0), given.at(1), given.at(2)), answer);
    QVERIFY(!shownBox());
}

// Under the program's style sheet a default button is drawn unlike the others.
void TestMessageBox::defaultButtonLooksDefault()
{
    // Loads the program's real style sheet from the source tree; the path is built by
    // string-literal concatenation.
    QFile css(QStringLiteral(QUILLON_SOURCE_DIR "/resources/skin/style.css"));
    QVERIFY(css.open(QIODevice::ReadOnly));
    QWidget page;
    page.setStyleSheet(QString::fromUtf8(css.readAll()));
    // Both buttons carry the same text and parent, so the only difference between them is
    // setDefault. The move keeps them from overlapping.
    auto *plain = new QPushButton(QStringLiteral("OK"), &page);
    auto *chosen = new QPushButton(QStringLiteral("OK"), &page);
    chosen->setDefault(true);
    chosen->move(0, 60);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The sizes must match first. Images of different sizes would always compare unequal, and the
    // check below would prove nothing.
    QCOMPARE(chosen->size(), plain->size());
    QVERIFY(chosen->grab().toImage() != plain->grab().toImage());
}

void TestMessageBox::responderAnswersWithoutShowing()
{
    // The responder records each request and notes whether any box is visible while it answers. It
    // always returns 1.
    QList<BoxRequest> requests;
    bool somethingShown = false;
    CMessageBox::setResponder([&](const BoxRequest &request) {
        requests.append(request);
        somethingShown |= shownBox() != nullptr;
        return 1;
    });
    // A critical box given three empty texts is reported with the single button "OK", just as the
    // shown box gets it. `standard` is false for CMessageBox calls.
    QCOMPARE(CMessageBox::showCritical(nullptr, QStringLiteral("error"), QStringLiteral("Login failed"), {}, {}, {}),
             1);
    QCOMPARE(CMessageBox::showQuestion(nullptr, QString(), QStringLiteral("Exit?"), QStringLiteral("Yes"),
                                       QStringLiteral("No")),
             1);
    QVERIFY2(!somethingShown, "nothing is shown while a responder answers");
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].kind, int(BoxRequest::Critical));
    QCOMPARE(requests[0].title, QStringLiteral("error"));
    QCOMPARE(requests[0].text, QStringLiteral("Login failed"));
    QCOMPARE(requests[0].buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(!requests[0].standard);
    QCOMPARE(requests[1].kind, int(BoxRequest::Question));
    // The question passes two texts and is reported with exactly two buttons.
    QCOMPARE(requests[1].buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
}

// StandardBox calls reach the same responder, flagged `standard`. The index the responder returns
// is turned back into a QMessageBox standard button.
void TestMessageBox::standardBoxGoesThroughResponder()
{
    BoxRequest seen;
    int answer = 0;
    CMessageBox::setResponder([&](const BoxRequest &request) {
        seen = request;
        return answer;
    });
    // Index 0 of a warning whose only button is OK gives QMessageBox::Ok.
    QCOMPARE(StandardBox::warning(nullptr, QStringLiteral("warning"), QStringLiteral("Please select device")),
             QMessageBox::Ok);
    QVERIFY(seen.standard);
    QCOMPARE(seen.kind, int(BoxRequest::Warning));
    QCOMPARE(seen.title, QStringLiteral("warning"));
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});

    // Buttons in ascending standard-button order: Yes before No.
    answer = 1;
    // Buttons are listed Yes then No, so the responder's 1 comes back as QMessageBox::No.
    QCOMPARE(StandardBox::question(nullptr, QStringLiteral("Please choose way"), QStringLiteral("Which?")),
             QMessageBox::No);
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    answer = 7;
    // Index 7 matches no button of an information box, which has a single OK button, so the result
    // is QMessageBox::NoButton.
    QCOMPARE(StandardBox::information(nullptr, QStringLiteral("Tips"), QStringLiteral("x")), QMessageBox::NoButton);
}

// QTEST_MAIN creates a QApplication, since these tests show real widgets.
QTEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
