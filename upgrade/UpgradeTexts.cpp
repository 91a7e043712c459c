/*
 * Maps the upgrade rows' status texts and the SDK's upgrade end codes to translated strings. Each
 * RowText value is a position in kRowTexts, and each error code is found by a search of
 * kErrorTexts. Both tables store only source texts, and each lookup translates them in the context
 * named by the run's UpgradePolicy, so one table serves either tab.
 */
#include "upgrade/UpgradeTexts.h"

#include "upgrade/UpgradePolicy.h"

#include "Vantry.h"

#include <QCoreApplication>

#include <cstring>

namespace quillon::upgrade {
namespace {

// Source texts, indexed by RowText. Both contexts are listed so each tab's translation
// file entries exist; the text is looked up in the policy's context at display.
const char *const kRowTexts[] = {
    QT_TRANSLATE_NOOP("UpgradeWidget", "Login Success"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Invalid hardware"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Upgrade Failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Start Upgrade"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Upgrade Success"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Upgrade Fail"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Upgrade Progress:"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Send Progress:"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Another device answered at this address; not upgraded"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Cancelled"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Already on %1; skipped"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "%1 (try %2 of %3 in %4 s)"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "%1 (stopping: waiting for the flashing to end)"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "No program for hardware %1"),
};
// Entries follow the order of kRowTexts, so each source text is registered under this context at
// the same RowText position.
[[maybe_unused]] const char *const kLogoRowTexts[] = {
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Login Success"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Invalid hardware"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Upgrade Failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Start Upgrade"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Upgrade Success"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Upgrade Fail"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Upgrade Progress:"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Send Progress:"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Another device answered at this address; not upgraded"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Cancelled"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Already on %1; skipped"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "%1 (try %2 of %3 in %4 s)"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "%1 (stopping: waiting for the flashing to end)"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "No program for hardware %1"),
};

// Pairs one SDK upgrade end code with its untranslated source text.
struct ErrorText
{
    int code;
    const char *text;
};

// Texts are registered under "UpgradeWidget", but the lookup passes the policy's context, so in
// the logo tab the same source text is translated through kLogoErrorTexts' entries.
const ErrorText kErrorTexts[] = {
    {SDK_ERR_UPGRADE_NO_MEMORY, QT_TRANSLATE_NOOP("UpgradeWidget", "No enough memory")},
    {SDK_ERR_UPGRADE_INVALID_PACKET, QT_TRANSLATE_NOOP("UpgradeWidget", "Invaild upgrade packet")},
    {SDK_ERR_UPGRADE_PART_FAILED, QT_TRANSLATE_NOOP("UpgradeWidget", "Some part upgrade fail")},
    {SDK_ERR_UPGRADE_HARDWARE, QT_TRANSLATE_NOOP("UpgradeWidget", "Invalid hardware")},
    {SDK_ERR_UPGRADE_VENDOR, QT_TRANSLATE_NOOP("UpgradeWidget", "Invalid vendor")},
    {SDK_ERR_UPGRADE_COMPATIBLE, QT_TRANSLATE_NOOP("UpgradeWidget", "Invalid compalible")},
    {SDK_ERR_UPGRADE_VERSION, QT_TRANSLATE_NOOP("UpgradeWidget", "Invalid version")},
    {SDK_ERR_UPGRADE_WIFI_DRIVE, QT_TRANSLATE_NOOP("UpgradeWidget", "Invalid wifi drive")},
};
// Returned for any code with no entry in kErrorTexts.
const char *const kUnknownError = QT_TRANSLATE_NOOP("UpgradeWidget", "Unknow error");
[[maybe_unused]] const char *const kLogoErrorTexts[] = {
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "No enough memory"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Invaild upgrade packet"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Some part upgrade fail"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Invalid vendor"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Invalid compalible"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Invalid version"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Invalid wifi drive"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Unknow error"),
};

} // namespace

// Indexes kRowTexts directly with the enum's value, with no bounds check. The enum and the array
// both have 14 entries, so a new RowText needs a source text at the same position here and in
// kLogoRowTexts. Qt returns the source text itself when the context has no translation.
QString rowText(const UpgradePolicy &policy, RowText text)
{
    return QCoreApplication::translate(policy.textContext, kRowTexts[static_cast<int>(text)]);
}

// Linear search over the eight table entries. The first entry with an equal code wins. For
// example, SDK_ERR_UPGRADE_VENDOR under the "UpgradeLogoWidget" context gives that context's
// translation of "Invalid vendor".
QString upgradeErrorText(const UpgradePolicy &policy, int code)
{
    for (const ErrorText &entry : kErrorTexts) {
        if (entry.code == code)
            return QCoreApplication::translate(policy.textContext, entry.text);
    }
    // Unmatched codes, including any code outside the table, fall back to the generic
    // unknown-error text in the same context.
    return QCoreApplication::translate(policy.textContext, kUnknownError);
}

} // namespace quillon::upgrade
