/*
 * Holds the two fixed run policies, one for the upgrade tab and one for the logo tab, each built
 * once on first use and shared by reference afterwards.
 */
#include "upgrade/UpgradePolicy.h"

#include "device/TabPolicy.h"

namespace quillon::upgrade {
namespace {

UpgradePolicy makeUpgradeTabPolicy()
{
    UpgradePolicy policy;
    policy.tab = TabKind::Upgrade;
    policy.textContext = "UpgradeWidget";
    // The status column comes from the device tab policy, so the run writes into the same column
    // the tab uses.
    policy.statusColumn = device::tabPolicy(TabKind::Upgrade).statusColumn;
    policy.freshLogin = true;
    policy.passwordAlwaysFromRun = false;
    policy.hardwareCheck = true;
    policy.configImport = true;
    policy.notesInFinalText = true;
    policy.percentMode = PercentMode::Integer;
    return policy;
}

UpgradePolicy makeLogoTabPolicy()
{
    UpgradePolicy policy;
    policy.tab = TabKind::Logo;
    policy.textContext = "UpgradeLogoWidget";
    policy.statusColumn = device::tabPolicy(TabKind::Logo).statusColumn;
    policy.freshLogin = false;
    policy.passwordAlwaysFromRun = true;
    policy.hardwareCheck = false;
    policy.configImport = false;
    policy.notesInFinalText = false;
    policy.percentMode = PercentMode::FloatingPoint;
    return policy;
}

} // namespace

const UpgradePolicy &upgradeTabPolicy()
{
    // A function-local static is initialised once, even with concurrent first calls, and the
    // returned reference stays valid for the life of the program.
    static const UpgradePolicy policy = makeUpgradeTabPolicy();
    return policy;
}

const UpgradePolicy &logoTabPolicy()
{
    static const UpgradePolicy policy = makeLogoTabPolicy();
    return policy;
}

} // namespace quillon::upgrade
