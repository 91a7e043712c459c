#include "logo/LogoRun.h"

#include "device/DeviceSession.h"
#include "device/SdkSession.h"
#include "device/TabPolicy.h"
#include "logo/AppLinkProbe.h"
#include "upgrade/UpgradeOemid.h"
#include "upgrade/UpgradeTexts.h"

#include "Vantry.h"

#include <QCoreApplication>
#include <QDebug>

#include <memory>

namespace quillon::logo {

namespace {

int statusColumn()
{
    return device::tabPolicy(TabKind::Logo).statusColumn;
}

// The dispatcher thread's state of one run.
struct PackageStep
{
    device::RowAccess &rows;
    LogoRunInput input;
    LogoWorkspace workspace;
    // The packages of this run so far (dispatcher thread only).
    mutable QSet<QString> packagesMade;

    void setStatus(device::DeviceOutcome &outcome, int row, const QString &text) const
    {
        outcome.statusText = text;
        rows.SetCellText(row, statusColumn(), text);
    }

    // The app link file as the device's own test would decide it. False when the file could
    // not be written.
    bool placeLinkFileFor(const DEV_INFO &job, device::DeviceOutcome &outcome) const
    {
        AppLinkFields links = input.links;
        links.iosShown = false;
        const bool supported = buildDateSupportsAppLink(device::readLe32(job.deviceInfo, DEVINFO_OFF_BUILD_YEAR),
                                                        device::readLe32(job.deviceInfo, DEVINFO_OFF_BUILD_MONTH),
                                                        device::readLe32(job.deviceInfo, DEVINFO_OFF_BUILD_DAY));
        if (supported) {
            int32_t error = 0;
            const std::optional<bool> ios = readAppLinkIos(job.lLoginID, &error);
            if (ios)
                links.iosShown = *ios;
            else
                setStatus(outcome, job.nIndex, appLinkFailedText(error)); // the iOS link stays out
        }
        QString why;
        if (placeAppLinkFile(workspace, links, supported, &why))
            return true;
        qDebug().noquote() << "app link file:" << why;
        outcome.detail = why;
        setStatus(outcome, job.nIndex, makeProgramFailedText());
        return false;
    }

    // False: the job gets no worker; the outcome says why (the runner reports it), and a login
    // this step opened is closed.
    bool operator()(upgrade::Run &run, DEV_INFO &job, device::DeviceOutcome &outcome) const
    {
        const bool general = input.mode == PackageMode::General;
        if (!general && !run.programPath().isEmpty())
            return true;

        const int row = job.nIndex;
        // A login this step opens is its own until the job goes on to its transfer: every
        // way out before that ends it.
        device::SessionRule rule;
        rule.password = input.password.toLocal8Bit();
        rule.passwordAlways = true;
        rule.textColumn = statusColumn();
        // Devices sharing an address all reach the first of them: its package must not go
        // out in this row's name.
        rule.otherDeviceText = upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::OtherDevice);
        device::DeviceSession session(&rows, job, rule, &outcome);
        if (!session.ok())
            return false;
        if (session.ownLogin())
            setStatus(outcome, row, upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::LoginSuccess));
        device::takeLoginInfo(&outcome.device, job);

        outcome.stage = device::RunStage::Package;
        outcome.kind = device::OutcomeKind::PackageStepFailed;
        if (input.appLinkPerDevice && !placeLinkFileFor(job, outcome))
            return false;
        int32_t error = 0;
        const std::optional<UpgradeInfo> info = readUpgradeInfo(job.lLoginID, &error);
        if (!info) {
            outcome.sdkCode = error;
            setStatus(outcome, row, upgradeInfoFailedText(error));
            return false;
        }

        QString package;
        QString why;
        if (makeUpgradeBin(workspace, *info, input.mode, &job, package, &why, packagesMade) != PackageOk) {
            qDebug().noquote() << "logo package for row" << row << "failed:" << why;
            // A failed package leaves nothing half-made behind for the next device.
            emptyFolder(workspace.imageDir());
            emptyFolder(workspace.tmpDir());
            outcome.detail = why;
            setStatus(outcome, row, makeProgramFailedText());
            return false;
        }
        run.setProgramPath(package);
        packagesMade.insert(package);
        if (!general) {
            session.release(); // the worker's transfer takes the login on
            return true;
        }
        outcome.detail = package;
        QString delivered;
        const bool handedOver = !input.packageMade || input.packageMade(package, job, &delivered);
        if (!delivered.isEmpty())
            setStatus(outcome, row, delivered);
        if (!handedOver)
            return false;
        outcome.kind = device::OutcomeKind::Success;
        outcome.stage = device::RunStage::Done;
        return false;
    }
};

} // namespace

std::optional<UpgradeInfo> readUpgradeInfo(int32_t loginId, int32_t *error)
{
    UpgradeInfo::Record record{};
    uint32_t returned = 0;
    const int32_t result = SdkGetDevConfig(loginId, SDK_CMD_UPGRADE_INFO, -1, reinterpret_cast<char *>(record.data()),
                                           UPGRADE_INFO_SIZE, &returned, kUpgradeInfoWaitMs);
    if (result < 1) {
        if (error)
            *error = SdkGetLastError();
        return std::nullopt;
    }
    return UpgradeInfo(record);
}

QString upgradeInfoFailedText(int32_t code)
{
    return QStringLiteral("%1,ErrorCode:%2")
        .arg(QCoreApplication::translate("UpgradeLogoWidget", "Get Upgrade information failed"))
        .arg(code);
}

upgrade::RunSettings logoRunSettings(device::RowAccess &rows, const LogoRunInput &input)
{
    upgrade::RunSettings settings;
    settings.defaultPassword = input.password;
    settings.modifyIpEnabled = input.modifyIpEnabled;
    settings.ipStartIndex = input.ipStartIndex;
    settings.maxTransfers = input.pacing.maxTransfers;
    settings.workerSpacing = input.pacing.workerSpacing;
    settings.oemidWriteEnabled = input.mode == PackageMode::Modify && input.oemidWriteEnabled;
    settings.outcomes = input.outcomes;
    // The OEMID step every run shares, in the logo tab's texts and cells.
    if (settings.oemidWriteEnabled)
        settings.provision = upgrade::makeOemidProvision({input.currentOemid, input.allowRepeat, TabKind::Logo});
    auto step = std::make_shared<PackageStep>(PackageStep{rows, input, LogoWorkspace(input.programDir)});
    settings.beforeWorker = [step](upgrade::Run &run, DEV_INFO &job, device::DeviceOutcome &outcome) {
        return (*step)(run, job, outcome);
    };
    return settings;
}

} // namespace quillon::logo
