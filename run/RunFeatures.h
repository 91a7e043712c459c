#pragma once

// What a run gains beyond the Part's behaviour, put onto its settings in one place for every
// tab and every quillonctl command: the check after "Upgrade Success", retries of recoverable
// failures with backoff, and skipping devices already on the program's version.

#include "run/Retry.h"
#include "run/Verification.h"
#include "upgrade/UpgradeRun.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quillon::run {

// The run's options of these features, as Config.ini and the command line give them.
struct RunFeatures
{
    // [UpgradeInfo] VerifySeconds / --verify-seconds: 0 ends a device at "Upgrade Success".
    int verifySeconds = kDefaultVerifySeconds;
    // [UpgradeInfo] Retries / --retries: further attempts of a recoverable failure.
    int retries = 0;
    BackoffPolicy backoff;
    // --skip-current / the tab's option: leave devices on the program's SoftwareVersion.
    bool skipCurrent = false;
    // The program's InstallDesc "SoftwareVersion" (empty: it names none).
    QString programVersion;
};

// Sets `settings` up for the features. With verification on, `verifier` checks the devices
// (the caller keeps it alive for the run and cancels it when the run is stopped).
void applyRunFeatures(upgrade::RunSettings &settings, const RunFeatures &features,
                      const std::shared_ptr<Verifier> &verifier, RandomSource random = systemRandom());

// A prepared program of a press or command, and the features its run goes with.
struct ProgramRun
{
    upgrade::RunSettings settings;
    RunFeatures features;
};

// Finishes a program's settings before its run is made: outcomes, features.
using SettingsFinish = std::function<void(upgrade::RunSettings &settings, const RunFeatures &features)>;

// The run of the programs, each program's settings finished first: one program's run, or a
// run that gives each device its hardware's (upgrade::programsRun).
std::shared_ptr<upgrade::Run> programsRun(const std::vector<ProgramRun> &programs, const SettingsFinish &finish);

// Config.ini's [UpgradeInfo] VerifySeconds and Retries, for a program of this version.
RunFeatures configuredRunFeatures(const QString &programVersion, bool skipCurrent = false);

// The check's verifier on the shared search, or none when the features check nothing.
std::shared_ptr<Verifier> makeVerifier(const RunFeatures &features);

// Stops a run (a tab's Stop control, a signal): queued devices and devices not yet flashing
// end as cancelled, checks still waiting end unchecked, a device that flashes goes on to its
// end. Returns the rows flashing. A second stop also ends the checks begun since the first.
QList<int> stopRun(upgrade::UpgradeRunner &runner, Verifier *verifier);

// The outcome a verdict makes of a device's "Upgrade Success": kind, stage, versions, the time
// verified, and the row's final text (the verdict's, translated).
device::DeviceOutcome verifiedOutcome(const device::DeviceOutcome &success, const VerifyResult &result);

} // namespace quillon::run
