#pragma once

// The upgrade command's checks and set-up, shared by `upgrade` and `line upgrade`.

#include "tools/quillonctl/CommandLine.h"

#include "run/RunFeatures.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"

namespace quillon::ctl {

struct UpgradeCommandSetup
{
    upgrade::RunSettings settings;
    run::RunFeatures features;
};

// The options of an upgrade run (program, password, configuration, OEMID, addresses,
// transfer cap, output, verification, retries, --skip-current).
QStringList upgradeValueOptions();
QStringList upgradeFlagOptions();

// --max-transfers N and --spacing-ms MS over Config.ini's [UpgradeInfo] values, with the
// tabs' rule (spacing 0 only with a cap). Returns -1, or the exit code after saying why.
QStringList pacingValueOptions();
int pacingFrom(const Arguments &arguments, const QString &name, upgrade::Pacing *pacing);

// The press's checks and the run's values, as the upgrade tab makes them, for --program or the
// program given. Returns -1 when the run may go, otherwise the exit code after saying why.
// Needs an SdkSession.
int prepareUpgradeCommand(const Arguments &arguments, const QString &name, UpgradeCommandSetup *prepared,
                          const QString &program = {});

} // namespace quillon::ctl
