#pragma once

namespace quillon {

// The three job tabs. Behaviour they share is written once; what differs per tab (texts,
// columns, cells, locking) is a small policy value chosen by this kind.
enum class TabKind {
    Logo,    // UpgradeLogoWidget, tab 0
    Upgrade, // UpgradeWidget, tab 1
    Oemid    // SetOEMID, tab 2
};

} // namespace quillon
