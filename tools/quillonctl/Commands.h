/*
 * Declares the entry point of each quillonctl subcommand and QUILLONCTL_COMMANDS, the table that
 * names, documents and locates them. Every table entry holds five initializers: the command word,
 * its usage line (which starts with that word), its summary, and the module and symbol names
 * produced by QUILLONCTL_IN. Each entry point takes a list of argument strings and returns the
 * exit code. Because the functions have C linkage, the string QUILLONCTL_IN makes from a
 * function's name is exactly the symbol to look up in the module. Eighteen functions are declared
 * and each has one table entry: one in base, four in logo and thirteen in devices.
 */
#pragma once

// The subcommands of quillonctl. Each subsystem implements its commands in a file of its own
// here, lists that file in a module in CMakeLists.txt, and adds one entry per command to
// QUILLONCTL_COMMANDS:
//   {name, usage line, one-line summary, QUILLONCTL_IN(module, function)}
// A module is a shared library beside quillonctl, loaded only when one of its commands runs,
// so each command loads only the libraries it needs (see CMakeLists.txt).
// A command returns the process exit code: 0 success, 1 the work failed, 2 usage error; a
// device run stopped by Ctrl-C returns 130 (143 for SIGTERM). The device commands follow the
// one rule of run/RunLedger.h (a skipped device is no failure, a shadowed one is).

#include <QStringList>

// The options every run command takes (tools/quillonctl/RunOutput.h), for usage lines.
#define QUILLONCTL_RUN_OPTIONS "[--report FILE] [--retry-failed REPORT] [--json]"
// What an upgrade or logo run does beyond the tab's Part: the check after the upgrade
// (seconds; 0 ends at "Upgrade Success"; Config.ini [UpgradeInfo] VerifySeconds, 300), retries
// of recoverable failures ([UpgradeInfo] Retries, 0), and leaving devices already on the
// program's SoftwareVersion.
#define QUILLONCTL_FEATURE_OPTIONS "[--verify-seconds N] [--retries N] [--skip-current]"

// The module and the function's name, by which quillonctl finds the command once the
// module is loaded.
#define QUILLONCTL_IN(module, function) #module, #function

namespace quillon::ctl {

// C linkage: the functions are looked up by these plain names in their modules.
extern "C" {
// The version command, the only one in the base module, so running it loads neither the devices
// nor the logo module.
int cmdVersion(const QStringList &args);
// The search command, in devices; its usage lists only --password and --json, so none of the other
// run options apply.
int cmdSearch(const QStringList &args);
// The upgrade command, in devices; its usage line is built from QUILLONCTL_FEATURE_OPTIONS and
// QUILLONCTL_RUN_OPTIONS, so an option added to either macro shows up here too.
int cmdUpgrade(const QStringList &args);
// The check-logo command, in the logo module; its summary gives exit 0 when the pictures pass.
int cmdCheckLogo(const QStringList &args);
// The mkcramfs command, in logo; it takes two positional words, the source folder and the output
// file.
int cmdMkcramfs(const QStringList &args);
// The mkimage command, in logo; besides its two positional files it requires --load and --entry,
// both taking ADDR values.
int cmdMkimage(const QStringList &args);
// The logo-package command, in logo; it builds a package without any device, unlike logo-upgrade.
int cmdLogoPackage(const QStringList &args);
// The logo-upgrade command. Its table entry places it in devices, not logo, even though its name
// and picture options match the logo commands.
int cmdLogoUpgrade(const QStringList &args);
// The oemid-source command, in devices; --db optionally names the source file.
int cmdOemidSource(const QStringList &args);
// The checkcode command, in devices; none of the four options on its usage line is bracketed, so
// each one is required.
int cmdCheckcode(const QStringList &args);
// The des command, in devices; --key and --data carry hexadecimal, and the --decrypt flag selects
// decryption.
int cmdDes(const QStringList &args);
// The oemid-doc command, in devices; it takes --serial, --mac and --oemid, whereas checkcode takes
// --pc-mac.
int cmdOemidDoc(const QStringList &args);
// The provision command, in devices; it takes the run options but not QUILLONCTL_FEATURE_OPTIONS.
int cmdProvision(const QStringList &args);
// The upload command, in devices; its usage line is the bare word, with no options.
int cmdUpload(const QStringList &args);
// The records command, in devices; its first positional word chooses list, settle or drop, and
// settle and drop also take a MAC and --reason.
int cmdRecords(const QStringList &args);
// The license-db command, in devices; it needs --oemid and --out.
int cmdLicenseDb(const QStringList &args);
// The demo command, in devices and listed first in QUILLONCTL_COMMANDS; its usage line is the word
// demo followed by the run options.
int cmdDemo(const QStringList &args);
// The line command, in devices; its first word selects the job (upgrade, logo-upgrade or
// provision). It spells out --report and --json itself instead of using QUILLONCTL_RUN_OPTIONS, so
// --retry-failed is absent from its usage.
int cmdLine(const QStringList &args);
}

} // namespace quillon::ctl

// Expands to a comma-separated list of brace initializers, one per command, ending in a comma, for
// use inside an array or list initializer. Adjacent string literals concatenate, so "demo "
// QUILLONCTL_RUN_OPTIONS becomes "demo [--report FILE] [--retry-failed REPORT] [--json]".
// QUILLONCTL_IN(devices, cmdDemo) stringizes to "devices", "cmdDemo", so renaming a declared
// function or moving it to another module means changing its entry to match.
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
         "Searches the LAN and writes the OEMID, as the OEMID tab does; Ctrl-C finishes the device being written "     \
         "and cancels the rest.",                                                                                      \
         QUILLONCTL_IN(devices, cmdProvision)},                                                                        \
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
         "upgrade (--program FILE ... | --programs DIR) --password TEXT [--config FILE] [--oemid [--allow-repeat]] "   \
         "[--max-transfers N] [--spacing-ms MS] (--all | --ip A[,B...] | --retry-failed "                              \
         "REPORT) " QUILLONCTL_FEATURE_OPTIONS " " QUILLONCTL_RUN_OPTIONS,                                             \
         "Searches the LAN and upgrades the devices, as the upgrade tab does; checks each device after its reboot "    \
         "(--verify-seconds), retries recoverable failures (--retries), leaves devices already on the program's "      \
         "version (--skip-current). With --program given more than once, or --programs DIR (its .bin files), each "    \
         "device gets the program whose InstallDesc names its hardware, chosen at its one login (\"No program for "    \
         "hardware NAME\" otherwise). Ctrl-C stops: queued devices are cancelled, a flashing device is never cut off " \
         "(a second Ctrl-C leaves it), no check after the upgrade waits (\"not verified\"). Exit 0 all done, 1 a "     \
         "device failed, 2 usage, 130 stopped by Ctrl-C.",                                                             \
         QUILLONCTL_IN(devices, cmdUpgrade)},                                                                          \
        {"line",                                                                                                       \
         "line upgrade|logo-upgrade|provision [--program FILE ...] [--programs DIR] [--boot FILE] [--close FILE] "     \
         "[--loss FILE] "                                                                                              \
         "[--blind FILE] [--android LINK] [--ios LINK] [--password TEXT] [--config FILE] [--oemid] [--allow-repeat] "  \
         "[--h264] [--max-transfers N] [--spacing-ms MS] [--interval S] " QUILLONCTL_FEATURE_OPTIONS                   \
         " [--report FILE] [--json]",                                                                                  \
         "Line mode: searches every --interval seconds (5) and gives the job to every device that appears and is not " \
         "yet done today (reports/line-YYYY-MM-DD.jsonl). Jobs: upgrade (the options of upgrade: --program and "       \
         "--password; with --program given more than once, or --programs DIR (its .bin files), each device gets "      \
         "the program whose InstallDesc names its hardware, and a device of another hardware ends failed with "        \
         "\"No program for hardware NAME\"), logo-upgrade (the options of logo-upgrade: the pictures, links and "      \
         "--password; recorders "                                                                                      \
         "only), provision (the OEMID and its factory record, one device at a time: --allow-repeat, --h264, "          \
         "--retries). Recoverable failures are tried again on later searches up to "                                   \
         "--retries; a device back from its own reboot is known by its MAC. Ctrl-C ends it with the summary and the "  \
         "report (default reports/line-DATE-TIME.csv). Exit 130 on Ctrl-C (143 SIGTERM), 1 when the line log cannot "  \
         "be written or another line mode runs on this program folder, 2 usage.",                                      \
         QUILLONCTL_IN(devices, cmdLine)},                                                                             \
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
         "--password TEXT [--oemid [--allow-repeat]] [--programs-only --out DIR] [--max-transfers N] "                 \
         "[--spacing-ms MS] (--all | --ip A[,B...] | --retry-failed REPORT) " QUILLONCTL_FEATURE_OPTIONS               \
         " " QUILLONCTL_RUN_OPTIONS,                                                                                   \
         "Searches the LAN and gives the recorders the logos, as the logo tab's Modify does (--programs-only: one "    \
         "package per device copied to DIR, as GetLogoPrograms). With no clicked row, the app link file follows each " \
         "package's own device: its build date and its app link record. Ctrl-C stops as in upgrade; exit 0, 1, 2 "     \
         "or 130 likewise.",                                                                                           \
         QUILLONCTL_IN(devices, cmdLogoUpgrade)},
