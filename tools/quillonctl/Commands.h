#pragma once

// The subcommands of quillonctl. Each subsystem implements its commands in a file of its own
// here, lists that file in a module in CMakeLists.txt, and adds one entry per command to
// QUILLONCTL_COMMANDS:
//   {name, usage line, one-line summary, QUILLONCTL_IN(module, function)}
// A module is a shared library beside quillonctl, loaded only when one of its commands runs,
// so each command loads only the libraries it needs (see CMakeLists.txt).
// A command returns the process exit code: 0 success, 1 the work failed, 2 usage error.

#include <QStringList>

// The options every run command takes (tools/quillonctl/RunOutput.h), for usage lines.
#define QUILLONCTL_RUN_OPTIONS "[--report FILE] [--retry-failed REPORT] [--json]"

// The module and the function's name, by which quillonctl finds the command once the
// module is loaded.
#define QUILLONCTL_IN(module, function) #module, #function

namespace quillon::ctl {

// C linkage: the functions are looked up by these plain names in their modules.
extern "C" {
int cmdVersion(const QStringList &args);
int cmdSearch(const QStringList &args);
int cmdUpgrade(const QStringList &args);
int cmdCheckLogo(const QStringList &args);
int cmdMkcramfs(const QStringList &args);
int cmdMkimage(const QStringList &args);
int cmdLogoPackage(const QStringList &args);
int cmdLogoUpgrade(const QStringList &args);
int cmdOemidSource(const QStringList &args);
int cmdCheckcode(const QStringList &args);
int cmdDes(const QStringList &args);
int cmdOemidDoc(const QStringList &args);
int cmdProvision(const QStringList &args);
int cmdUpload(const QStringList &args);
int cmdRecords(const QStringList &args);
int cmdLicenseDb(const QStringList &args);
int cmdDemo(const QStringList &args);
}

} // namespace quillon::ctl

#define QUILLONCTL_COMMANDS                                                                                            \
    {"demo", "demo " QUILLONCTL_RUN_OPTIONS,                                                                           \
     "Upgrades every device of the demo LAN with its hardware's sample program, live, then prints the summary and "    \
     "the report's path.",                                                                                             \
     QUILLONCTL_IN(devices, cmdDemo)},                                                                                 \
        {"version", "version", "Prints the program's version and build time.", QUILLONCTL_IN(base, cmdVersion)},       \
        {"oemid-source", "oemid-source [--db FILE]", "Reads the OEMID source: status word, OEMID, error text.",        \
         QUILLONCTL_IN(devices, cmdOemidSource)},                                                                      \
        {"checkcode", "checkcode --serial S --pc-mac M --oemid O --time \"YYYY-MM-DD HH:MM:SS\"",                      \
         "Prints a factory record's burn time and check code.", QUILLONCTL_IN(devices, cmdCheckcode)},                 \
        {"des", "des --key HEX --data HEX [--decrypt]", "The devices' DES alone, hexadecimal in and out.",             \
         QUILLONCTL_IN(devices, cmdDes)},                                                                              \
        {"oemid-doc", "oemid-doc --serial S --mac M --oemid O",                                                        \
         "Prints the identity document, the key and the write document.", QUILLONCTL_IN(devices, cmdOemidDoc)},        \
        {"provision", "provision [--allow-repeat] [--h264] " QUILLONCTL_RUN_OPTIONS,                                   \
         "Searches the LAN and writes the OEMID, as the OEMID tab does.", QUILLONCTL_IN(devices, cmdProvision)},       \
        {"upload", "upload", "Uploads the factory records and files them.", QUILLONCTL_IN(devices, cmdUpload)},        \
        {"records", "records [list | settle MAC --reason TEXT | drop MAC --reason TEXT]",                              \
         "Lists the pending records whose device write was never settled (and unreadable ones); settle appends one's " \
         "record, drop discards it, the reason logged in oemidupload/settlements.log.",                                \
         QUILLONCTL_IN(devices, cmdRecords)},                                                                          \
        {"license-db", "license-db --oemid TEXT --out FILE",                                                           \
         "Writes an OEMID source database (license.db) holding one OEMID.", QUILLONCTL_IN(devices, cmdLicenseDb)},     \
        {"search", "search [--password TEXT] [--json]",                                                                \
         "Lists the devices on the LAN in table order with their type and hardware (read by a login as admin; "        \
         "--json: one JSON array).",                                                                                   \
         QUILLONCTL_IN(devices, cmdSearch)},                                                                           \
        {"upgrade",                                                                                                    \
         "upgrade --program FILE --password TEXT [--config FILE] [--oemid [--allow-repeat]] [--max-transfers N] "      \
         "(--all | --ip A[,B...] | --retry-failed REPORT) " QUILLONCTL_RUN_OPTIONS,                                    \
         "Searches the LAN and upgrades the devices, as the upgrade tab does.", QUILLONCTL_IN(devices, cmdUpgrade)},   \
        {"check-logo", "check-logo --boot FILE [--close FILE] [--loss FILE] [--blind FILE]",                           \
         "Checks logo pictures; exit 0 when they pass.", QUILLONCTL_IN(logo, cmdCheckLogo)},                           \
        {"mkcramfs", "mkcramfs SRC_DIR OUT_FILE", "Writes a cramfs image of a folder and prints its listing.",         \
         QUILLONCTL_IN(logo, cmdMkcramfs)},                                                                            \
        {"mkimage", "mkimage FS_IMAGE OUT_FILE --load ADDR --entry ADDR",                                              \
         "Puts the U-Boot image header in front of a filesystem image.", QUILLONCTL_IN(logo, cmdMkimage)},             \
        {"logo-package",                                                                                               \
         "logo-package --boot FILE [--close FILE] [--loss FILE] [--blind FILE] [--android LINK] [--ios LINK] "         \
         "--hardware NAME --vendor NAME [--fs cramfs|squashfs] [--area START:END] [--general --version TEXT "          \
         "--build-date YYYY-MM-DD] --out DIR",                                                                         \
         "Builds one logo upgrade package without a device and prints its path.",                                      \
         QUILLONCTL_IN(logo, cmdLogoPackage)},                                                                         \
        {"logo-upgrade",                                                                                               \
         "logo-upgrade --boot FILE [--close FILE] [--loss FILE] [--blind FILE] [--android LINK] [--ios LINK] "         \
         "--password TEXT [--oemid [--allow-repeat]] [--programs-only --out DIR] (--all | --ip "                       \
         "A[,B...] | --retry-failed REPORT) " QUILLONCTL_RUN_OPTIONS,                                                  \
         "Searches the LAN and gives the recorders the logos, as the logo tab's Modify does (--programs-only: one "    \
         "package per device copied to DIR, as GetLogoPrograms). With no clicked row, the app link file follows each " \
         "package's own device: its build date and its app link record.",                                              \
         QUILLONCTL_IN(devices, cmdLogoUpgrade)},
