/*
 * Builds a run's feature options from the configuration and folds them into upgrade::RunSettings
 * as callbacks. These are a retry delay for each failed outcome, a verify step that hands a device
 * to a shared Verifier, and an unchecked path for devices left unverified. verifiedOutcome turns a
 * verdict into the device's final outcome on both paths. makeVerifier makes the verifier only when
 * checking is on. programsRun copies each program's settings, lets the caller finish them, then
 * builds the run.
 */
#include "run/RunFeatures.h"

#include "config/Settings.h"
#include "upgrade/UpgradeSetup.h"

#include <QCoreApplication>

namespace quillon::run {

namespace {
// The check searches this often: a device is away for its reboot far longer.
constexpr std::chrono::seconds kVerifyInterval{2};
} // namespace

RunFeatures configuredRunFeatures(const QString &programVersion, bool skipCurrent)
{
    const config::Settings settings;
    RunFeatures features;
    features.verifySeconds = settings.verifySeconds();
    features.retries = settings.retries();
    features.skipCurrent = skipCurrent;
    features.programVersion = programVersion;
    return features;
}

std::shared_ptr<Verifier> makeVerifier(const RunFeatures &features)
{
    // Zero or negative seconds mean no check, so no verifier thread or search subscription is
    // made.
    if (features.verifySeconds <= 0)
        return {};
    return std::make_shared<Verifier>(sharedMacWatcher(), kVerifyInterval);
}

QList<int> stopRun(upgrade::UpgradeRunner &runner, Verifier *verifier)
{
    const QList<int> flashing = runner.cancel();
    if (verifier)
        verifier->cancelAll();
    return flashing;
}

device::DeviceOutcome verifiedOutcome(const device::DeviceOutcome &success, const VerifyResult &result)
{
    device::DeviceOutcome outcome = success;
    // Every verdict ends the device at Done; the cases below differ only in kind, time and text.
    outcome.stage = device::RunStage::Done;
    outcome.versionAfter = result.versionAfter;
    outcome.buildDateAfter = result.buildDateAfter;
    // An empty ipAfter keeps the address the success already had.
    if (!result.ipAfter.isEmpty())
        outcome.device.ip = result.ipAfter;
    switch (result.verdict) {
    case VerifyVerdict::Verified:
        outcome.kind = device::OutcomeKind::Success;
        outcome.verified = result.verifiedAt;
        outcome.statusText = verifyVerdictText(result.verdict).arg(result.versionAfter);
        break;
    case VerifyVerdict::OldVersion:
        outcome.kind = device::OutcomeKind::OldVersion;
        outcome.statusText = verifyVerdictText(result.verdict);
        break;
    case VerifyVerdict::NotBack:
        outcome.kind = device::OutcomeKind::NotBack;
        outcome.sdkCode = result.sdkCode;
        outcome.statusText = verifyVerdictText(result.verdict);
        break;
    case VerifyVerdict::Cancelled:
        // The program went in; the run was stopped before the device was seen again. It counts
        // as upgraded, and its text says it was not checked.
        outcome.statusText = verifyVerdictText(result.verdict).arg(success.statusText.trimmed());
        break;
    }
    return outcome;
}

void applyRunFeatures(upgrade::RunSettings &settings, const RunFeatures &features,
                      const std::shared_ptr<Verifier> &verifier, RandomSource random)
{
    if (features.skipCurrent)
        settings.skipVersion = features.programVersion;
    // A negative count is clamped to 0, and retryAfter is set only for a positive count.
    settings.retries = std::max(features.retries, 0);
    if (features.retries > 0) {
        const int retries = features.retries;
        const BackoffPolicy backoff = features.backoff;
        settings.retryAfter = [retries, backoff, random](const device::DeviceOutcome &outcome) {
            // -1 means no retry, for a non-recoverable outcome or once attempts exceed retries:
            // with retries 2, attempts 1 and 2 get a backoff delay and attempt 3 gets -1.
            if (classifyOutcome(outcome) != FailureClass::Recoverable || outcome.attempts > retries)
                return std::chrono::milliseconds(-1);
            return backoffDelay(backoff, outcome.attempts, random);
        };
    }
    if (features.verifySeconds > 0 && verifier) {
        const std::chrono::milliseconds timeout = std::chrono::seconds(features.verifySeconds);
        const QString expected = features.programVersion;
        // The weak pointer keeps the settings from holding the verifier alive; once the verifier
        // is gone, a device finishes with its plain success.
        std::weak_ptr<Verifier> weak = verifier;
        settings.verify = [weak, timeout, expected](const DEV_INFO &record, const device::DeviceOutcome &success,
                                                    upgrade::RunSettings::Finish finish) {
            const std::shared_ptr<Verifier> verifier = weak.lock();
            if (!verifier) {
                finish(success);
                return;
            }
            VerifyTarget target{success.device.mac, record, success.device.version, expected};
            verifier->add(std::move(target), timeout,
                          [success, finish](const VerifyResult &result) { finish(verifiedOutcome(success, result)); });
        };
        // For devices that will not be checked: the same outcome as a check cancelled by a stop.
        settings.unchecked = [](const device::DeviceOutcome &success) {
            VerifyResult cancelled;
            cancelled.verdict = VerifyVerdict::Cancelled;
            return verifiedOutcome(success, cancelled);
        };
    }
}

std::shared_ptr<upgrade::Run> programsRun(const std::vector<ProgramRun> &programs, const SettingsFinish &finish)
{
    std::vector<upgrade::RunSettings> settings;
    for (const ProgramRun &program : programs) {
        // finish works on the copy in the vector, so the caller's ProgramRun stays unchanged.
        settings.push_back(program.settings);
        finish(settings.back(), program.features);
    }
    return upgrade::programsRun(settings);
}

} // namespace quillon::run
