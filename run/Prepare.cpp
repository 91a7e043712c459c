/*
 * Turns the input of a press into either a refusal or a filled-in run configuration, for the OEMID
 * pass and the logo run. Checks run in a fixed order and the first refusal returns at once, so a
 * plan's options or input stay at their defaults whenever its refusal is set. A `Refusal` carries
 * a `PrepareMessage`. `refusalTitle` and `refusalText` map that message to the tab's words through
 * `oemid::tabText`, passing through the text and title that came from the OEMID source or the
 * pictures' check.
 */
#include "run/Prepare.h"

#include "oemid/OemidPolicy.h"
#include "oemid/OemidSource.h"

#include <QCoreApplication>

namespace quillon::run {
namespace {

// The texts of the refusals, in the contexts of the tabs that show them.
[[maybe_unused]] constexpr const char *kTexts[] = {
    QT_TRANSLATE_NOOP("SetOEMID", "Please choose way"),
    QT_TRANSLATE_NOOP("SetOEMID", "Create uploaddir failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Select boot logo first"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Tips"),
};

// Fills only the message and text; title and warning icon are set only by `sourceRefusal`.
Refusal refusedBy(PrepareMessage message, const QString &text = {})
{
    Refusal refusal;
    refusal.message = message;
    refusal.text = text;
    return refusal;
}

// The source's refusal for the tab; none when its status lets a run start.
Refusal sourceRefusal(const upgrade::OemidSource &source, TabKind tab)
{
    // The OEMID source decides from its status, its local-8-bit error text and the tab whether a
    // run may start.
    const oemid::OemidSource::Refusal said =
        oemid::OemidSource::refusalFor(source.status, QString::fromLocal8Bit(source.error), tab);
    // A default `Refusal` has message `None`, so `refused()` is false and the caller goes on.
    if (!said.refused)
        return {};
    Refusal refusal = refusedBy(PrepareMessage::OemidRefused, said.text);
    refusal.title = said.title;
    refusal.warningIcon = said.warningIcon;
    return refusal;
}

} // namespace

QString refusalTitle(TabKind tab, const Refusal &refusal)
{
    switch (refusal.message) {
    case PrepareMessage::None:
        return {};
    case PrepareMessage::NoWayChosen:
    case PrepareMessage::RecordFoldersFailed:
        // Returned as a literal, not looked up through `tabText` like the other titles.
        return QStringLiteral("warning");
    case PrepareMessage::PicturesRefused:
    case PrepareMessage::NoBootLogo:
        // Both picture refusals share the tab's "Tips" title.
        return oemid::tabText(tab, "Tips");
    case PrepareMessage::OemidRefused:
        // Only `sourceRefusal` sets a title, so this is empty for any other message.
        return refusal.title;
    }
    // Reached only for a value outside the enum.
    return {};
}

QString refusalText(TabKind tab, const Refusal &refusal)
{
    switch (refusal.message) {
    case PrepareMessage::None:
        return {};
    case PrepareMessage::NoWayChosen:
        return oemid::tabText(tab, "Please choose way");
    case PrepareMessage::RecordFoldersFailed:
        return oemid::tabText(tab, "Create uploaddir failed");
    case PrepareMessage::NoBootLogo:
        return oemid::tabText(tab, "Select boot logo first");
    case PrepareMessage::PicturesRefused:
    case PrepareMessage::OemidRefused:
        return refusal.text;
    }
    return {};
}

Refusal oemidPassWayRefusal(bool setOemid, bool setConfig)
{
    // With both false the result is `NoWayChosen`; either one true passes.
    return setOemid || setConfig ? Refusal{} : refusedBy(PrepareMessage::NoWayChosen);
}

OemidPassPlan prepareOemidPass(const OemidPassInput &input)
{
    OemidPassPlan plan;
    plan.refusal = oemidPassWayRefusal(input.setOemid, input.setConfig);
    if (plan.refusal.refused())
        return plan;
    if (!input.recordFoldersReady) {
        plan.refusal = refusedBy(PrepareMessage::RecordFoldersFailed);
        return plan;
    }
    // The source is checked even when only the configuration is asked for.
    plan.refusal = sourceRefusal(input.source, TabKind::Oemid);
    if (plan.refusal.refused())
        return plan;
    oemid::SearchAndSetOptions &options = plan.options;
    options.setOemid = input.setOemid;
    options.allowRepeat = input.allowRepeat;
    options.setConfig = input.setConfig;
    options.modifyIp = input.modifyIp;
    options.ipStartIndex = input.ipStartIndex;
    // Taken from the source only after its status passed.
    options.currentOemid = input.source.oemid;
    options.programDir = input.programDir;
    return plan;
}

LogoPlan prepareLogoRun(const LogoPressInput &input)
{
    LogoPlan plan;
    const logo::LogoCheckResult check = logo::checkBootLogo(input.pictures, 1);
    if (!check.ok) {
        // The check's own message becomes the text `refusalText` shows.
        plan.refusal = refusedBy(PrepareMessage::PicturesRefused, check.message);
        return plan;
    }
    // The check refuses an empty boot logo itself today; the package needs one whatever it allows.
    if (input.pictures.boot.isEmpty()) {
        plan.refusal = refusedBy(PrepareMessage::NoBootLogo);
        return plan;
    }
    logo::LogoRunInput &run = plan.input;
    // Only Modify with the OEMID option consults the source. GetLogoPrograms, or Modify without
    // it, is never refused by the source, and `oemidWriteEnabled` keeps its default.
    if (input.modify && input.setOemid) {
        plan.refusal = sourceRefusal(input.source, TabKind::Logo);
        if (plan.refusal.refused())
            return plan;
        run.oemidWriteEnabled = true;
        run.currentOemid = input.source.oemid;
        run.allowRepeat = input.allowRepeat;
    }
    // The `modify` flag picks the package mode: Modify when set, General otherwise.
    run.mode = input.modify ? logo::PackageMode::Modify : logo::PackageMode::General;
    run.programDir = input.programDir;
    run.password = input.password;
    run.modifyIpEnabled = input.modifyIp;
    run.ipStartIndex = input.ipStartIndex;
    run.pacing = input.pacing;
    run.links = input.links;
    return plan;
}

} // namespace quillon::run
