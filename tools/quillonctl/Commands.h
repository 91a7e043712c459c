#pragma once

// The subcommands of quillonctl. Each subsystem implements its commands in a file of its own
// here and adds one entry per command to QUILLONCTL_COMMANDS:
//   {name, usage line, one-line summary, function}
// A command returns the process exit code: 0 success, 1 the work failed, 2 usage error.

#include <QStringList>

namespace quillon::ctl {

int cmdVersion(const QStringList &args);
int cmdUpgrade(const QStringList &args);

} // namespace quillon::ctl

#define QUILLONCTL_COMMANDS                                                                                     \
    {"version", "version", "Prints the program's version and build time.", quillon::ctl::cmdVersion},           \
    {"upgrade", "upgrade --program FILE --password TEXT [--config FILE] [--oemid [--allow-repeat]] (--all | --ip A[,B...])", \
     "Searches the LAN and upgrades the devices, as the upgrade tab does.", quillon::ctl::cmdUpgrade},
