#pragma once

// The upgrade command's checks and set-up, shared by `upgrade` and `line upgrade`.

#include "tools/quillonctl/CommandLine.h"

#include "run/RunFeatures.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeSetup.h"

#include <functional>
#include <memory>
#include <vector>

namespace quillon::ctl {

// The options of an upgrade run (program, password, configuration, OEMID, addresses,
// transfer cap, output, verification, retries, --skip-current).
QStringList upgradeValueOptions();
QStringList upgradeFlagOptions();

// --max-transfers N and --spacing-ms MS over Config.ini's [UpgradeInfo] values, with the
// tabs' rule (spacing 0 only with a cap). Returns -1, or the exit code after saying why.
QStringList pacingValueOptions();
int pacingFrom(const Arguments &arguments, const QString &name, upgrade::Pacing *pacing);

// The press's checks and the runs' values, as the upgrade tab makes them, for the programs of
// --program (given more than once) and --programs DIR (its .bin files), by the tab's rule for a
// set of programs (upgrade::prepareUpgrades). Returns -1 when the run may go, otherwise the
// exit code after saying why. Needs an SdkSession.
int prepareUpgradePrograms(const Arguments &arguments, const QString &name, std::vector<run::ProgramRun> *programs);

} // namespace quillon::ctl
