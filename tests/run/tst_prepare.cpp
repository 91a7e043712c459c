// The press checks of the OEMID pass and of the logo run, as the tabs and quillonctl run them:
// which refusal comes first, its box's words, and what a press that goes hands its run.

#include "run/Prepare.h"

#include <QtTest>

using quillon::TabKind;
using quillon::run::PrepareMessage;
using namespace quillon;

namespace {

// Real pictures from the source tree's demo folder, so that the logo rows which expect to go pass
// their picture checks, while a path under /nowhere fails them.
const QString kDemo = QStringLiteral(QUILLON_SOURCE_DIR "/logo/demo/");

// Builds an OEMID source from a status and error bytes, always with the OEMID "VEL07". Rows that
// go compare the plan's OEMID against that value. Both tests pass "file is not a database" as the
// error, and only the "others" rows expect that text back as the refusal.
upgrade::OemidSource source(const QString &status, const QByteArray &error = {})
{
    return {status, error, QStringLiteral("VEL07")};
}

} // namespace

// Table-driven: each _data function lists rows of inputs together with the refusal expected for
// them, and the function of the same name runs one row through the preparing call and checks the
// box words.
class PrepareTest : public QObject
{
    Q_OBJECT

private slots:
    void oemidPassRefusals_data();
    void oemidPassRefusals();
    void logoRefusals_data();
    void logoRefusals();
};

// setOemid and setConfig are the two ways the pass can be asked to take. folders stands for
// whether the record folders could be made. status is the OEMID source's state. The last four
// columns are what the OEMID tab's box must show.
void PrepareTest::oemidPassRefusals_data()
{
    QTest::addColumn<bool>("setOemid");
    QTest::addColumn<bool>("setConfig");
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QString>("status");
    QTest::addColumn<PrepareMessage>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warningIcon");

    // Short names keep each row of the table on one line.
    const PrepareMessage way = PrepareMessage::NoWayChosen;
    const PrepareMessage folders = PrepareMessage::RecordFoldersFailed;
    const PrepareMessage source = PrepareMessage::OemidRefused;
    // clang-format off
    QTest::newRow("nothing asked")                  << false << false << true  << "ok"      << way     << "warning" << "Please choose way"       << false;
    // Paired with the row above: with no way chosen, missing folders and a missing source are not
    // reported, because the way refusal comes first.
    QTest::newRow("the way before the folders")     << false << false << false << "nofile"  << way     << "warning" << "Please choose way"       << false;
    QTest::newRow("no record folders")              << true  << false << false << "ok"      << folders << "warning" << "Create uploaddir failed" << false;
    // With folders missing and no license file, the folders refusal wins, so the folders are
    // checked before the source.
    QTest::newRow("the folders before the source")  << true  << false << false << "nofile"  << folders << "warning" << "Create uploaddir failed" << false;
    // A missing file gets a "warning" title without the warning icon. The next three rows, where
    // the source was read but is empty or unreadable, get "error" with the icon.
    QTest::newRow("no license file")                << true  << false << true  << "nofile"  << source  << "warning" << "No liscen file"          << false;
    QTest::newRow("no value")                       << true  << false << true  << "novalue" << source  << "error"   << "OEMID no value"          << true;
    QTest::newRow("no data")                        << true  << false << true  << "nodata"  << source  << "error"   << "OEMID no value"          << true;
    QTest::newRow("unreadable source")              << true  << false << true  << "others"  << source  << "error"   << "file is not a database"  << true;
    // The source is checked when only setConfig is asked, not only when the OEMID itself is
    // written.
    QTest::newRow("source checked for H.264 alone") << false << true  << true  << "novalue" << source  << "error"   << "OEMID no value"          << true;
    // A pass that goes has no message, an empty title and text, and no icon.
    QTest::newRow("goes")                           << true  << true  << true  << "ok"      << PrepareMessage::None << "" << ""              << false;
    // clang-format on
}

void PrepareTest::oemidPassRefusals()
{
    QFETCH(bool, setOemid);
    QFETCH(bool, setConfig);
    QFETCH(bool, folders);
    QFETCH(QString, status);
    QFETCH(PrepareMessage, message);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, warningIcon);

    // allowRepeat, modifyIp, ipStartIndex and programDir get fixed values on every row, so that
    // the checks after the refusal can see them carried unchanged into plan.options.
    run::OemidPassInput input;
    input.setOemid = setOemid;
    input.setConfig = setConfig;
    input.allowRepeat = true;
    input.recordFoldersReady = folders;
    input.source = source(status, "file is not a database");
    input.modifyIp = true;
    input.ipStartIndex = 31;
    input.programDir = QStringLiteral("/nowhere");
    const run::OemidPassPlan plan = run::prepareOemidPass(input);
    QCOMPARE(plan.refusal.message, message);
    QCOMPARE(run::refusalTitle(TabKind::Oemid, plan.refusal), title);
    QCOMPARE(run::refusalText(TabKind::Oemid, plan.refusal), text);
    QCOMPARE(plan.refusal.warningIcon, warningIcon);
    // A refused plan's options are not checked; the row ends here.
    if (plan.refusal.refused())
        return;
    // A pass that goes does what was asked with the source's OEMID.
    QCOMPARE(plan.options.setOemid, setOemid);
    QCOMPARE(plan.options.setConfig, setConfig);
    QVERIFY(plan.options.allowRepeat);
    QVERIFY(plan.options.modifyIp);
    QCOMPARE(plan.options.ipStartIndex, 31);
    // The OEMID to write comes from the source, not from the input.
    QCOMPARE(plan.options.currentOemid, QStringLiteral("VEL07"));
    QCOMPARE(plan.options.programDir, QStringLiteral("/nowhere"));
}

void PrepareTest::logoRefusals_data()
{
    // modify picks between the Modify and General package modes (checked below). boot and loss are
    // the two picture paths. oemidWrite is only read on rows that go.
    QTest::addColumn<bool>("modify");
    QTest::addColumn<QString>("boot");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<bool>("setOemid");
    QTest::addColumn<QString>("status");
    QTest::addColumn<PrepareMessage>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("oemidWrite"); // a run that goes: whether it writes the OEMID

    // A real JPEG boot logo and a real GIF loss picture; the missing path does not exist.
    const QString boot = kDemo + QStringLiteral("boot.jpg");
    const QString loss = kDemo + QStringLiteral("videoLoss.gif");
    const QString missing = QStringLiteral("/nowhere/boot.jpg");
    const PrepareMessage pictures = PrepareMessage::PicturesRefused;
    const PrepareMessage source = PrepareMessage::OemidRefused;
    const PrepareMessage none = PrepareMessage::None;
    // clang-format off
    QTest::newRow("no boot logo")                         << true  << ""      << ""   << false << "ok"      << pictures << "Please select logo first" << false;
    QTest::newRow("boot logo that is no picture")         << true  << missing << ""   << false << "ok"      << pictures << "Boot logo is abnormal"    << false;
    // A JPEG given as the channel logo is refused, though the same file passes as the boot logo.
    QTest::newRow("channel logo that is a JPEG")          << true  << boot    << boot << false << "ok"      << pictures << "Channel logo is abnormal" << false;
    // A broken boot logo together with a missing license file gives the pictures refusal, so the
    // pictures are checked before the source.
    QTest::newRow("the pictures before the source")       << true  << missing << ""   << true  << "nofile"  << pictures << "Boot logo is abnormal"    << false;
    QTest::newRow("no license file")                      << true  << boot    << loss << true  << "nofile"  << source   << "No liscen file"           << false;
    QTest::newRow("no value")                             << true  << boot    << ""   << true  << "novalue" << source   << "OEMID no value"           << false;
    QTest::newRow("unreadable source")                    << true  << boot    << ""   << true  << "others"  << source   << "file is not a database"   << false;
    QTest::newRow("Modify with the OEMID")                << true  << boot    << loss << true  << "ok"      << none     << ""                         << true;
    // In Modify mode without setOemid, a missing license file refuses nothing and no OEMID is
    // written.
    QTest::newRow("Modify without it ignores the source") << true  << boot    << ""   << false << "nofile"  << none     << ""                         << false;
    // General mode writes no OEMID even with setOemid asked, so the missing source is not checked
    // either.
    QTest::newRow("GetLogoPrograms writes no OEMID")      << false << boot    << ""   << true  << "nofile"  << none     << ""                         << false;
    // clang-format on
}

void PrepareTest::logoRefusals()
{
    QFETCH(bool, modify);
    QFETCH(QString, boot);
    QFETCH(QString, loss);
    QFETCH(bool, setOemid);
    QFETCH(QString, status);
    QFETCH(PrepareMessage, message);
    QFETCH(QString, text);
    QFETCH(bool, oemidWrite);

    run::LogoPressInput input;
    input.modify = modify;
    input.pictures.boot = boot;
    input.pictures.loss = loss;
    input.password = QStringLiteral("pw");
    input.setOemid = setOemid;
    input.allowRepeat = true;
    input.source = source(status, "file is not a database");
    input.programDir = QStringLiteral("/nowhere");
    // Checked at the end to show that the pacing reaches the run unchanged.
    input.pacing.maxTransfers = 3;
    const run::LogoPlan plan = run::prepareLogoRun(input);
    QCOMPARE(plan.refusal.message, message);
    // A picture's check may give its reason on a second line.
    QCOMPARE(run::refusalText(TabKind::Logo, plan.refusal).section(QLatin1Char('\n'), 0, 0), text);
    if (plan.refusal.refused()) {
        // Every logo refusal has the title "Tips", whatever its message.
        QCOMPARE(run::refusalTitle(TabKind::Logo, plan.refusal), QStringLiteral("Tips"));
        return;
    }
    const logo::LogoRunInput &run = plan.input;
    QCOMPARE(run.mode, modify ? logo::PackageMode::Modify : logo::PackageMode::General);
    QCOMPARE(run.oemidWriteEnabled, oemidWrite);
    // allowRepeat was true in the input, yet it comes out equal to oemidWrite: on rows that write
    // no OEMID it is false.
    QCOMPARE(run.allowRepeat, oemidWrite);
    QCOMPARE(run.currentOemid, oemidWrite ? QStringLiteral("VEL07") : QString());
    QCOMPARE(run.password, QStringLiteral("pw"));
    QCOMPARE(run.pacing.maxTransfers, 3);
}

QTEST_GUILESS_MAIN(PrepareTest)
#include "tst_prepare.moc"
