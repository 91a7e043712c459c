#pragma once

// The checks of the "Upgrade" press, in their order, without widgets: the tab and quillonctl
// both run them and show the message they return.

#include "device/RowAccess.h"
#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeRun.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillon::upgrade {

enum class SetupMessage {
    None,
    OemidRefused,           // the OEMID source's refusal text (Tips, information icon)
    NoProgram,              // "Please Select a Program" (Prompt, error icon)
    ProgramMissing,         // the chosen program file does not exist (Prompt, error icon)
    ConfigMissing,          // the chosen configuration file does not exist (Prompt, error icon)
    UnzipFailed,            // "UnZip Program Fail"    (Prompt, error icon)
    ArchiveRefused,         // the program or the scratch folder refused, refusalText says why (Prompt, error icon)
    OpenInstallDescFailed,  // "Open InstallDesc Fail" (Prompt, error icon)
    InstallDescUnreadable,  // InstallDesc is no readable JSON object, refusalText says why (Prompt, error icon)
    ProgramNamesNoHardware, // one of several programs names no Hardware, refusalText says which (Prompt, error icon)
    ProgramsShareHardware,  // two of the programs are for one hardware, refusalText says which (Prompt, error icon)
    NoDevice                // "Please Select a Device" (Prompt, error icon)
};

struct SetupInput
{
    bool setOemid = false;    // the "setOEMID" box
    bool allowRepeat = false; // the "can repeat" box
    OemidSource oemidSource;  // as read beside the program
    QString programPath;      // "lineEditFileName"
    QString configPath;       // "lineEditCfg"
    QString password;         // "lineEditPassword"
    int ipStartIndex = 20;    // UpgradeInfo/StartIndex, read at construction
};

struct SetupResult
{
    SetupMessage message = SetupMessage::None;
    QString refusalText;    // OemidRefused, ArchiveRefused: the text to show
    RunSettings settings;   // message None: the run's values
    QString programVersion; // the InstallDesc "SoftwareVersion"; empty when it names none
};

// What the press does before any job is queued: checks the OEMID source when asked (and then
// sets the run's OEMID step), reads
// UpgradeInfo/ModifyIP, UpgradeInfo/MaxTransfers and UpgradeInfo/StartSpacingMs, checks the program, unpacks it into
// "<program dir>/Temp", reads the InstallDesc "Hardware" and removes the scratch folder again.
SetupResult prepareUpgrade(const SetupInput &input);

// The programs of one press, as the FileName field shows them: paths separated by "; ".
QStringList programPaths(const QString &field);
QString programField(const QStringList &paths);

struct ProgramsSetup
{
    SetupMessage message = SetupMessage::None;
    QString refusalText;               // as SetupResult's
    std::vector<SetupResult> programs; // message None: one per program, in the order given
};

// How one program is prepared (prepareUpgrade; the tab's tests hold it).
using ProgramPreparation = std::function<SetupResult(const SetupInput &input)>;

// Prepares each program with `input` as prepareUpgrade does, in order; the first refusal ends
// it. One program (or none: NoProgram) is taken as it is. Several serve a line that mixes
// hardware, so each must name its InstallDesc "Hardware" and no two the same one: a device
// could not tell which program is its own.
ProgramsSetup prepareUpgrades(const SetupInput &input, const QStringList &paths,
                              const ProgramPreparation &prepare = prepareUpgrade);

// The run of the prepared programs' settings (finished by the caller): one program's run, or a
// run that gives each device the program of its hardware (runPerHardware).
std::shared_ptr<Run> programsRun(const std::vector<RunSettings> &settings);

// Then the press queues copies of the ticked rows' records (through ReadRowRecord) and
// starts the dispatcher; rows already queued or running are not queued again. NoDevice when
// no ticked row has a record.
SetupMessage queueUpgrade(UpgradeRunner &runner, device::RowAccess &rows, const QList<int> &tickedRows,
                          const std::shared_ptr<Run> &run);

// The message's text and title, translated in "UpgradeWidget".
QString setupMessageText(SetupMessage message, const QString &refusalText = {});
QString setupMessageTitle(SetupMessage message);
// Information icon (OEMID checks) or error icon (the rest).
bool setupMessageIsError(SetupMessage message);

// UpgradeInfo/StartSpacingMs when it suits a run with this transfer cap (at most
// kMaxWorkerSpacing; 0 only with a cap), else unset with a warning: the run keeps its spacing.
std::optional<std::chrono::milliseconds> configuredSpacing(int maxTransfers);

// How a run's workers go out: its transfer cap and the spacing of their starts.
struct Pacing
{
    int maxTransfers = 0;                                   // 0: no limit
    std::optional<std::chrono::milliseconds> workerSpacing; // unset: the runner's
};
// UpgradeInfo/MaxTransfers and UpgradeInfo/StartSpacingMs as every tab and command takes them.
Pacing configuredPacing();

// "<program dir>/Temp".
QString scratchFolder();

} // namespace quillon::upgrade
