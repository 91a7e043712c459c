#pragma once

// The checks of a press, one function per job, without widgets. A tab's press handler and a
// quillonctl command collect their input (options, paths, the OEMID source they read,
// Config.ini's values), call the job's prepare function, and start the plan it returns or
// show its refusal. The upgrade's is upgrade::prepareUpgrade (upgrade/UpgradeSetup.h).

#include "device/TabKind.h"
#include "logo/LogoCheck.h"
#include "logo/LogoRun.h"
#include "oemid/SearchAndSet.h"
#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeSetup.h"

#include <QString>

namespace quillon::run {

// Why a press starts nothing, in the order the checks run.
enum class PrepareMessage {
    None,
    NoWayChosen,         // OEMID pass: neither OEMID nor configuration asked for
    RecordFoldersFailed, // OEMID pass: the factory-record folders could not be made
    PicturesRefused,     // logo: the pictures' check failed; `text` says why
    NoBootLogo,          // logo: no boot logo chosen
    OemidRefused,        // the OEMID source refused; `text` and `title` are its
};

struct Refusal
{
    PrepareMessage message = PrepareMessage::None;
    QString text;  // PicturesRefused, OemidRefused: the text to show
    QString title; // OemidRefused: the source's title
    bool warningIcon = false;

    bool refused() const { return message != PrepareMessage::None; }
};

// The message's box: title and text in the tab's words, and whether it carries a warning icon
// (else an information icon).
QString refusalTitle(TabKind tab, const Refusal &refusal);
QString refusalText(TabKind tab, const Refusal &refusal);

// ---- OEMID pass (the OEMID tab's SearchAndSet, quillonctl provision) ----------------------

struct OemidPassInput
{
    bool setOemid = false;    // "SetOEMID"
    bool allowRepeat = false; // "allowrepeat"
    bool setConfig = false;   // "265X->264"
    bool recordFoldersReady = false;
    upgrade::OemidSource source; // as read beside the program
    bool modifyIp = false;       // Config.ini UpgradeInfo/ModifyIP
    int ipStartIndex = 20;       // Config.ini UpgradeInfo/StartIndex
    QString programDir;
};

struct OemidPassPlan
{
    Refusal refusal;
    oemid::SearchAndSetOptions options; // no refusal: the pass's options (the caller sets inform)
};

// The check of the search press: a pass must be asked to do something.
Refusal oemidPassWayRefusal(bool setOemid, bool setConfig);
// The pass's checks: the way, the record folders, the OEMID source (checked whatever is asked).
OemidPassPlan prepareOemidPass(const OemidPassInput &input);

// ---- Logo run (the logo tab's Modify and GetLogoPrograms, quillonctl logo-upgrade) --------

struct LogoPressInput
{
    bool modify = true; // Modify; else GetLogoPrograms
    logo::LogoPictures pictures;
    QString password;
    bool setOemid = false; // "SetOEMID" (Modify only)
    bool allowRepeat = false;
    upgrade::OemidSource source; // as read beside the program
    logo::AppLinkFields links;
    QString programDir;
    bool modifyIp = false;  // Config.ini UpgradeInfo/ModifyIP
    int ipStartIndex = 20;  // Config.ini UpgradeInfo/StartIndex
    upgrade::Pacing pacing; // Config.ini UpgradeInfo/MaxTransfers and StartSpacingMs, or options
};

struct LogoPlan
{
    Refusal refusal;
    // No refusal: the run's input (the caller sets packageMade and outcomes, and how the app
    // link is decided).
    logo::LogoRunInput input;
};

// The pictures (the check of a press), the boot logo, then for Modify with the OEMID option
// the OEMID source.
LogoPlan prepareLogoRun(const LogoPressInput &input);

} // namespace quillon::run
