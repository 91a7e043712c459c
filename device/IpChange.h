#pragma once

#include "device/RowAccess.h"
#include "device/TabKind.h"

namespace quillon::device {

// Gives the row's device a new last address part (row index + start index, cut to 8 bits,
// moved on past every address another row's device holds or any search found another device
// at since the program started, the gateway, 0 and 255) over the
// net, without a login. type 1 assigns, 2 assigns with over-net mode 254 (1 in the
// OEMID tab), 3 restores the saved last part. Returns 1 done or nothing to do, 0 not possible
// (no network data, bad type), -1 refused or failed (the row then shows the tab's failure
// text; *code, when given, the SDK's code). On success the IP cell and the row's record carry
// the new address. Runs on a dispatcher thread or the GUI thread; holds no lock across the
// SDK call.
int ModifyIP(RowAccess &rows, TabKind tab, int row, int type, int startIndex, int32_t *code = nullptr);

} // namespace quillon::device
