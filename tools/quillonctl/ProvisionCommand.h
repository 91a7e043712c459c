#pragma once

// The provision command's checks and set-up, shared by `provision` and `line provision`.

#include "tools/quillonctl/CommandLine.h"

#include "oemid/SearchAndSet.h"

namespace quillon::ctl {

// The record folders, the OEMID source's refusal and the pass's options (--allow-repeat,
// --h264, Config.ini's IP change), as the OEMID tab's press makes them; the caller sets
// `inform`. Returns -1 when the pass may go, otherwise the exit code after saying why.
int prepareProvisionCommand(const Arguments &arguments, oemid::SearchAndSetOptions *options);

// Names the entries of writes never settled, on standard error (a pass's own included).
void reportPendingRecords(const QString &programDir);

} // namespace quillon::ctl
