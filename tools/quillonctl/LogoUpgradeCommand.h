#pragma once

// The logo upgrade command's checks and set-up, shared by `logo-upgrade` and
// `line logo-upgrade`.

#include "tools/quillonctl/CommandLine.h"

#include "logo/LogoCheck.h"
#include "logo/LogoRun.h"
#include "run/RunFeatures.h"

namespace quillon::ctl {

struct LogoCommandSetup
{
    logo::LogoPictures pictures;
    logo::LogoRunInput input; // a Modify run: the caller sets the mode, packageMade and outcomes
    run::RunFeatures features;
};

// The options of a logo run (pictures, links, password, OEMID, addresses, output, verification,
// retries).
QStringList logoValueOptions();
QStringList logoFlagOptions();

// The press's checks in the tab's order (the pictures, then the OEMID source) and the run's
// input. Returns -1 when the run may go, otherwise the exit code after saying why.
int prepareLogoCommand(const Arguments &arguments, const QString &name, LogoCommandSetup *prepared);

// Prepares the working folders from the pictures (the link file is placed per device by the
// run). False after saying why.
bool prepareLogoWorkspace(const QString &name, const LogoCommandSetup &prepared);

} // namespace quillon::ctl
