#include "logo/LogoRun.h"

#include "device/DeviceIdentity.h"
#include "device/LoginErrors.h"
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

    // Ends a device without a worker (the runner reports the outcome). A login this step
    // opened is closed: nothing else holds the handle.
    static bool endDevice(DEV_INFO &job, bool ownLogin)
    {
        if (ownLogin && job.lLoginID > 0) {
            SdkLogout(job.lLoginID);
            job.lLoginID = 0;
        }
        return false;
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

    // False: the job gets no worker; the outcome says why.
    bool operator()(upgrade::Run &run, DEV_INFO &job, device::DeviceOutcome &outcome) const
    {
        const bool general = input.mode == PackageMode::General;
        if (!general && !run.programPath().isEmpty())
            return true;

        const int row = job.nIndex;
        bool ownLogin = false;
        if (job.lLoginID < 1) {
            outcome.stage = device::RunStage::Login;
            device::writeText(job.szPsw, sizeof job.szPsw, input.password.toLocal8Bit());
            const device::LoginResult login = device::login(job);
            const int32_t error = login.error;
            job.lLoginID = login.handle;
            if (job.lLoginID < 1) {
                job.lLoginID = 0;
                outcome.kind = device::OutcomeKind::LoginFailed;
                outcome.sdkCode = error;
                setStatus(outcome, row, device::loginErrorText(error, device::LoginTextForm::Tab));
                return false;
            }
            ownLogin = true;
            // Devices sharing an address all reach the first of them: its package must not
            // go out in this row's name.
            if (device::confirmIdentity(job.lLoginID, job) == device::Identity::Other) {
                outcome.kind = device::OutcomeKind::LoginFailed;
                setStatus(outcome, row, upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::OtherDevice));
                return endDevice(job, ownLogin);
            }
            setStatus(outcome, row, upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::LoginSuccess));
        }
        device::takeLoginInfo(&outcome.device, job);

        outcome.stage = device::RunStage::Package;
        outcome.kind = device::OutcomeKind::PackageStepFailed;
        if (input.appLinkPerDevice && !placeLinkFileFor(job, outcome))
            return endDevice(job, ownLogin);
        int32_t error = 0;
        const std::optional<UpgradeInfo> info = readUpgradeInfo(job.lLoginID, &error);
        if (!info) {
            outcome.sdkCode = error;
            setStatus(outcome, row, upgradeInfoFailedText(error));
            return endDevice(job, ownLogin);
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
            return endDevice(job, ownLogin);
        }
        run.setProgramPath(package);
        packagesMade.insert(package);
        if (!general)
            return true;
        outcome.detail = package;
        QString delivered;
        const bool handedOver = !input.packageMade || input.packageMade(package, job, &delivered);
        if (!delivered.isEmpty())
            setStatus(outcome, row, delivered);
        if (!handedOver)
            return endDevice(job, ownLogin);
        outcome.kind = device::OutcomeKind::Success;
        outcome.stage = device::RunStage::Done;
        return endDevice(job, ownLogin);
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
    settings.maxTransfers = input.maxTransfers;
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
