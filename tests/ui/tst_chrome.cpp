// The frameless chrome: title-bar button placement per mask, maximise/restore through the
// button, a double-click and a call, dragging, and the frameless dialog base.

#include "ui/CDialogTitle.h"
#include "ui/CDialogWidget.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace {

// Button images for every setButtons call in these tests, read from the build's Skin directory.
const QString kImages = QStringLiteral(QUILLON_BIN_DIR "/Skin/buttons/");

// Searches all descendants by object name and gives nullptr when no button has that name.
QToolButton *button(QWidget *bar, const char *name)
{
    return bar->findChild<QToolButton *>(QLatin1String(name));
}

// Delivered synchronously through sendEvent, so the window has already moved or resized when this
// returns; the global position is mapped from the target's local one, so local and global offsets
// agree.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A top-level window with a title bar across its top, as the main window has.
struct Window
{
    // Frameless, so the window has no system frame and the title bar's drag, double-click and
    // buttons are what move and maximise it.
    Window()
    {
        widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        bar = new CDialogTitle(&widget);
        bar->setButtons(kImages, CTitleBar::AllButtons);
        bar->setGeometry(0, 0, 400, 35);
        widget.setGeometry(100, 80, 400, 300);
        widget.show();
    }
    QWidget widget;
    CDialogTitle *bar = nullptr;
};

} // namespace

class TestChrome : public QObject
{
    Q_OBJECT

private slots:
    void buttonPlacement_data();
    void buttonPlacement();
    void maximiseAndRestore_data();
    void maximiseAndRestore();
    void callForCurrentStateChangesNothing();
    void dragMovesOnlyNormalWindow();
    void dialogModeIgnoresDoubleClick();
    void dialogWidget();
};

void TestChrome::buttonPlacement_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("dialogMode");
    QTest::addColumn<bool>("closeShown");
    QTest::addColumn<bool>("maxShown");
    QTest::addColumn<bool>("minShown");

    // The mask is a bit set, as the rows show: 1 close, 2 maximise, 4 minimise; dialog mode drops
    // minimise even with its bit set.
    QTest::newRow("7: all three") << 7 << false << true << true << true;
    QTest::newRow("1: close only") << 1 << false << true << false << false;
    QTest::newRow("2: maximise only") << 2 << false << false << true << false;
    QTest::newRow("3: close and maximise") << 3 << false << true << true << false;
    QTest::newRow("4: minimise only") << 4 << false << false << false << true;
    QTest::newRow("5: close and minimise") << 5 << false << true << false << true;
    QTest::newRow("0: none") << 0 << false << false << false << false;
    QTest::newRow("7 in dialog mode: no minimise") << 7 << true << true << true << false;
}

void TestChrome::buttonPlacement()
{
    QFETCH(int, mask);
    QFETCH(bool, dialogMode);
    QFETCH(bool, closeShown);
    QFETCH(bool, maxShown);
    QFETCH(bool, minShown);

    QWidget window;
    auto *bar = new CDialogTitle(&window);
    bar->setDialogMode(dialogMode);
    bar->setButtons(kImages, mask);
    QCOMPARE(bar->objectName(), QStringLiteral("DlgTitleBar"));
    window.resize(600, 100);
    window.show();
    // Two sizes check that the layout follows resizes: at 300 by 35, y is (35 - 20) / 2 = 7 and
    // close, maximise and minimise sit 25, 47 and 69 pixels in from the right edge, at x 275, 253
    // and 231.
    for (const QSize &size : {QSize(300, 35), QSize(521, 45)}) {
        bar->resize(size);
        QToolButton *close = button(bar, "SysClose");
        QToolButton *max = button(bar, "SysMax");
        QToolButton *min = button(bar, "SysMin");
        QCOMPARE(close->isVisibleTo(bar), closeShown);
        QCOMPARE(max->isVisibleTo(bar), maxShown);
        QCOMPARE(min->isVisibleTo(bar), minShown);
        // Positions do not depend on which buttons are shown.
        const int y = (size.height() - 20) / 2;
        QCOMPARE(close->geometry(), QRect(size.width() - 25, y, 20, 20));
        QCOMPARE(max->geometry(), QRect(size.width() - 47, y, 20, 20));
        QCOMPARE(min->geometry(), QRect(size.width() - 69, y, 20, 20));
    }
    // Checkable, so its checked state can follow the maximised state, which maximiseAndRestore
    // checks.
    QVERIFY(button(bar, "SysMax")->isCheckable());
    QCOMPARE(button(bar, "SysClose")->toolTip(), QStringLiteral("Close"));
    QCOMPARE(button(bar, "SysMin")->toolTip(), QStringLiteral("Min"));
}

void TestChrome::maximiseAndRestore_data()
{
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("maximise button") << false;
    QTest::newRow("double-click on the bar") << true;
}

void TestChrome::maximiseAndRestore()
{
    QFETCH(bool, byDoubleClick);
    Window w;
    // Waits for the window system to place the window so the saved normal geometry and the screen
    // are real.
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    const QRect normal = w.widget.geometry();
    // The maximised window must fill the available area, which leaves out panels such as a
    // taskbar, not the whole screen.
    const QRect work = w.widget.screen()->availableGeometry();
    QToolButton *max = button(w.bar, "SysMax");
    auto toggle = [&] {
        if (byDoubleClick)
            sendMouse(w.bar, QEvent::MouseButtonDblClick, QPoint(50, 10), Qt::LeftButton, Qt::LeftButton);
        else
            QTest::mouseClick(max, Qt::LeftButton);
    };

    toggle();
    QVERIFY(w.bar->isMaximised());
    QCOMPARE(w.widget.geometry(), work);
    QVERIFY(max->isChecked());
    // The tooltip names what the next click will do, so it reads Normal while maximised and Max
    // again after restoring.
    QCOMPARE(max->toolTip(), QStringLiteral("Normal"));

    toggle();
    QVERIFY(!w.bar->isMaximised());
    // Restoring must bring back exactly the geometry saved before maximising.
    QCOMPARE(w.widget.geometry(), normal);
    QVERIFY(!max->isChecked());
    QCOMPARE(max->toolTip(), QStringLiteral("Max"));
}

// onMaxNormal() asks for the normal state; on a normal window it must not "maximise" with a
// flag saying normal, which would later overwrite the saved geometry with the maximised one.
void TestChrome::callForCurrentStateChangesNothing()
{
    Window w;
    const QRect normal = w.widget.geometry();
    w.bar->onMaxNormal();
    QVERIFY(!w.bar->isMaximised());
    QCOMPARE(w.widget.geometry(), normal);

    // A second maximise while maximised must not save the maximised geometry as the normal one;
    // the restore below proves the first saved rect survived.
    w.bar->onMaxNormal(true);
    w.bar->onMaxNormal(true);
    QVERIFY(w.bar->isMaximised());
    w.bar->onMaxNormal();
    QCOMPARE(w.widget.geometry(), normal);
    QVERIFY(!button(w.bar, "SysMax")->isChecked());
}

void TestChrome::dragMovesOnlyNormalWindow()
{
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    const QPoint start = w.widget.pos();
    sendMouse(w.bar, QEvent::MouseButtonPress, QPoint(50, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w.bar, QEvent::MouseMove, QPoint(80, 30), Qt::NoButton, Qt::LeftButton);
    // A press at (50, 10) and a move to (80, 30) is an offset of (30, 20), so the window moves by
    // the same.
    QCOMPARE(w.widget.pos(), start + QPoint(30, 20));
    sendMouse(w.bar, QEvent::MouseButtonRelease, QPoint(80, 30), Qt::LeftButton, Qt::NoButton);
    // Released: moves no longer drag.
    sendMouse(w.bar, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    QCOMPARE(w.widget.pos(), start + QPoint(30, 20));

    // A maximised window must stay put however the bar is dragged.
    w.bar->onMaxNormal(true);
    const QRect maximised = w.widget.geometry();
    sendMouse(w.bar, QEvent::MouseButtonPress, QPoint(50, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w.bar, QEvent::MouseMove, QPoint(90, 40), Qt::NoButton, Qt::LeftButton);
    sendMouse(w.bar, QEvent::MouseButtonRelease, QPoint(90, 40), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w.widget.geometry(), maximised);
}

void TestChrome::dialogModeIgnoresDoubleClick()
{
    Window w;
    // Dialog mode turns off double-click maximising, which the main-window case in
    // maximiseAndRestore relies on.
    w.bar->setDialogMode(true);
    const QRect normal = w.widget.geometry();
    sendMouse(w.bar, QEvent::MouseButtonDblClick, QPoint(50, 10), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!w.bar->isMaximised());
    QCOMPARE(w.widget.geometry(), normal);
}

void TestChrome::dialogWidget()
{
    CDialogWidget dialog(nullptr, QStringLiteral("Login"), kImages, true);
    dialog.resize(300, 200);
    QCOMPARE(dialog.objectName(), QStringLiteral("CDialogWidget"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Login"));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    CDialogTitle *bar = dialog.titleBar();
    QCOMPARE(bar->objectName(), QStringLiteral("DlgTitle"));
    // Dialog title bars are 45 pixels high, where the test window's bar is set to 35.
    QCOMPARE(bar->height(), 45);
    QCOMPARE(bar->title(), QStringLiteral("Login"));
    // Hide-maximise on, dialog mode: only the close button.
    QVERIFY(button(bar, "SysClose")->isVisibleTo(bar));
    QVERIFY(!button(bar, "SysMax")->isVisibleTo(bar));
    QVERIFY(!button(bar, "SysMin")->isVisibleTo(bar));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect desktop = dialog.screen()->geometry();
    // Centred against the full screen geometry, not the available area: on a 1920 by 1080 screen a
    // 300 by 200 dialog lands at (810, 440).
    QCOMPARE(dialog.pos(), QPoint((desktop.width() - dialog.width()) / 2, (desktop.height() - dialog.height()) / 2));

    // Close rejects the dialog, so it hides and its result is Rejected rather than Accepted.
    QTest::mouseClick(button(bar, "SysClose"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// QTEST_MAIN builds a QApplication, which every widget here needs; the moc include supplies the
// meta-object code for TestChrome's Q_OBJECT.
QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
