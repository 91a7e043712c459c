#pragma once

#include "device/RowAccess.h"

#include <QString>

#include <cstdint>

namespace quillon::device {

// Imports the configuration file (opaque bytes, at most 131072) into a logged-in device and
// writes "ImportConfigSuccess" or "ImportConfigFailed" into the row's status column.
// Returns the SDK result, 0 when nothing was sent (no file chosen, empty file), -1 when the
// file cannot be opened. A file larger than the limit is refused (row text, nothing sent).
int ImportDevConfig(RowAccess &rows, const QString &configPath, int32_t lLoginID, int nIndex);

// True for an ImportDevConfig result that left the configuration in the device (a device that
// asks for a reboot has taken it).
bool importSucceeded(int result);

} // namespace quillon::device
