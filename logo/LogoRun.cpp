#include "logo/LogoRun.h"

#include "device/DeviceIdentity.h"
#include "device/LoginErrors.h"
#include "device/TabPolicy.h"
#include "oemid/FactoryRecords.h"
#include "oemid/OemidWriter.h"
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

    void ended(const upgrade::Run &run, int row) const
    {
        if (run.settings().deviceEnded)
            run.settings().deviceEnded(row);
    }

    // Ends a device without a worker. A login this step opened is closed: nothing else
    // holds the handle.
    void endDevice(const upgrade::Run &run, DEV_INFO &job, bool ownLogin) const
    {
        if (ownLogin && job.lLoginID > 0) {
            SdkLogout(job.lLoginID);
            job.lLoginID = 0;
        }
        ended(run, job.nIndex);
    }

    // False: the job gets no worker.
    bool operator()(upgrade::Run &run, DEV_INFO &job) const
    {
        const bool general = input.mode == PackageMode::General;
        if (!general && !run.programPath().isEmpty())
            return true;

        const int row = job.nIndex;
        bool ownLogin = false;
        if (job.lLoginID < 1) {
            device::writeText(job.szPsw, sizeof job.szPsw, input.password.toLocal8Bit());
            int32_t error = 0;
            job.lLoginID = SdkLogin(job.szIpaddress, static_cast<uint16_t>(job.nPort & 0xFFFF), job.szUserName,
                                    job.szPsw, job.deviceInfo, 1, &error);
            if (job.lLoginID < 1) {
                job.lLoginID = 0;
                rows.SetCellText(row, statusColumn(), device::loginErrorText(error, device::LoginTextForm::Tab));
                ended(run, row);
                return false;
            }
            ownLogin = true;
            // Devices sharing an address all reach the first of them: its package must not
            // go out in this row's name.
            if (device::confirmIdentity(job.lLoginID, job) == device::Identity::Other) {
                rows.SetCellText(row, statusColumn(),
                                 upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::OtherDevice));
                endDevice(run, job, ownLogin);
                return false;
            }
            rows.SetCellText(row, statusColumn(),
                             upgrade::rowText(upgrade::logoTabPolicy(), upgrade::RowText::LoginSuccess));
        }

        int32_t error = 0;
        const std::optional<UpgradeInfo> info = readUpgradeInfo(job.lLoginID, &error);
        if (!info) {
            rows.SetCellText(row, statusColumn(), upgradeInfoFailedText(error));
            endDevice(run, job, ownLogin);
            return false;
        }

        QString package;
        QString why;
        if (makeUpgradeBin(workspace, *info, input.mode, &job, package, &why) != PackageOk) {
            qDebug().noquote() << "logo package for row" << row << "failed:" << why;
            // A failed package leaves nothing half-made behind for the next device.
            emptyFolder(workspace.imageDir());
            emptyFolder(workspace.tmpDir());
            rows.SetCellText(row, statusColumn(), makeProgramFailedText());
            endDevice(run, job, ownLogin);
            return false;
        }
        run.setProgramPath(package);
        if (!general)
            return true;
        if (input.packageMade)
            input.packageMade(package, job);
        endDevice(run, job, ownLogin);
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
    settings.oemidWriteEnabled = input.mode == PackageMode::Modify && input.oemidWriteEnabled;
    settings.deviceEnded = input.deviceEnded;
    if (settings.oemidWriteEnabled) {
        const QString programDir = input.programDir;
        const QString oemid = input.currentOemid;
        const bool allowRepeat = input.allowRepeat;
        // The record folders must exist before the first device of the run is recorded.
        oemid::prepareRecordDirs(programDir);
        settings.provision = [programDir, oemid, allowRepeat](device::RowAccess &rowAccess, DEV_INFO &job) {
            oemid::ProvisionContext ctx;
            ctx.rows = &rowAccess;
            ctx.tab = TabKind::Logo;
            ctx.currentOemid = oemid;
            ctx.allowRepeat = allowRepeat;
            ctx.programDir = programDir;
            return oemid::provisionDevice(ctx, &job);
        };
    }
    auto step = std::make_shared<PackageStep>(PackageStep{rows, input, LogoWorkspace(input.programDir)});
    settings.beforeWorker = [step](upgrade::Run &run, DEV_INFO &job) { return (*step)(run, job); };
    return settings;
}

} // namespace quillon::logo
