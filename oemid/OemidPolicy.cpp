/*
 * Looks up each tab's OEMID behaviour in a fixed table, translates texts under that tab's own
 * context, and takes the result and verify columns from the device layer's tab policy. kTexts only
 * registers strings for the translation tools. Lookups go through QCoreApplication::translate with
 * the same context string, so a text shown on a tab must appear there under that tab's context, or
 * it stays untranslated.
 */
#include "oemid/OemidPolicy.h"

#include "device/TabPolicy.h"

#include <QCoreApplication>

namespace quillon::oemid {
namespace {

// Each row matches one TabKind, with fields in the order of the comment below. The Logo and
// Upgrade rows differ only in the read error text and the program boxes flag. The Oemid row is the
// only one that logs in and the only one without detailed errors or a row record. It is also the
// fallback that oemidPolicy picks by index, so it must stay third.
constexpr OemidPolicy kPolicies[] = {
    // kind, context, logs in, detailed errors, success(%1), read error text, record error in
    // row, program boxes
    {TabKind::Logo, "UpgradeLogoWidget", false, true, true, "Get Dev OEMID Error", true, true},
    {TabKind::Upgrade, "UpgradeWidget", false, true, true, "OEMID ERROR", true, false},
    {TabKind::Oemid, "SetOEMID", true, false, false, "OEMID ERROR", false, false},
};

// Every text the OEMID steps show, under each tab's context, for the translation tools.
[[maybe_unused]] constexpr const char *kTexts[] = {
    QT_TRANSLATE_NOOP("SetOEMID", "Set OEMID Success"),
    QT_TRANSLATE_NOOP("SetOEMID", "Reget DevOEMID Failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "Set OEMID Incorrect"),
    QT_TRANSLATE_NOOP("SetOEMID", "Set OEMID Failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "OEMID ERROR"),
    QT_TRANSLATE_NOOP("SetOEMID", "OEMID Repeat"),
    QT_TRANSLATE_NOOP("SetOEMID", "Creat logfile Failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "Serial number holds a comma or control character: OEMID not written"),
    QT_TRANSLATE_NOOP("SetOEMID", "MAC holds a comma or control character: OEMID not written"),
    QT_TRANSLATE_NOOP("SetOEMID", "OEMID holds a comma or control character: not written"),
    QT_TRANSLATE_NOOP("SetOEMID", "set change H264 success"),
    QT_TRANSLATE_NOOP("SetOEMID", "set change H264 fail"),
    QT_TRANSLATE_NOOP("SetOEMID", "set IP success"),
    QT_TRANSLATE_NOOP("SetOEMID", "Cancelled"),
    QT_TRANSLATE_NOOP("SetOEMID", "dev login failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "Another device answered at this address; OEMID not written"),
    QT_TRANSLATE_NOOP("SetOEMID", "No liscen file"),
    QT_TRANSLATE_NOOP("SetOEMID", "OEMID no value"),
    QT_TRANSLATE_NOOP("SetOEMID", "the dir is empty"),
    QT_TRANSLATE_NOOP("SetOEMID", "No factory-record server is configured: set Host in section [Upload] of Config.ini"),
    QT_TRANSLATE_NOOP("SetOEMID", "uploadfile open failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "net is failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "upload error"),
    QT_TRANSLATE_NOOP("SetOEMID", "create upload successful file failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "create upload unsuccessful file failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "loaded"),
    QT_TRANSLATE_NOOP("SetOEMID", "item"),
    QT_TRANSLATE_NOOP("SetOEMID", "failed"),
    QT_TRANSLATE_NOOP("SetOEMID", "total"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Set OEMID Success"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Reget DevOEMID Failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Set OEMID Incorrect"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Set OEMID Failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "OEMID ERROR"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "OEMID Repeat"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Creat logfile Failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "Serial number holds a comma or control character: OEMID not written"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "MAC holds a comma or control character: OEMID not written"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "OEMID holds a comma or control character: not written"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "No liscen file"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "OEMID no value"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "the dir is empty"),
    QT_TRANSLATE_NOOP("UpgradeWidget",
                      "No factory-record server is configured: set Host in section [Upload] of Config.ini"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "uploadfile open failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "net is failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "upload error"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "create upload successful file failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "create upload unsuccessful file failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "loaded"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "item"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "failed"),
    QT_TRANSLATE_NOOP("UpgradeWidget", "total"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Set OEMID Success"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Reget DevOEMID Failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Set OEMID Incorrect"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Set OEMID Failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Get Dev OEMID Error"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "OEMID Repeat"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Creat logfile Failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Serial number holds a comma or control character: OEMID not written"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "MAC holds a comma or control character: OEMID not written"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "OEMID holds a comma or control character: not written"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "No liscen file"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "OEMID no value"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "the dir is empty"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget",
                      "No factory-record server is configured: set Host in section [Upload] of Config.ini"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "uploadfile open failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "net is failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "upload error"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "create upload successful file failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "create upload unsuccessful file failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "loaded"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "item"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "failed"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "total"),
    QT_TRANSLATE_NOOP("UpgradeLogoWidget", "Tips"),
};

} // namespace

// Scans the table in order and returns a reference into the static array, which stays valid for
// the program's lifetime. A kind with no row falls back to the third entry, the Oemid tab's
// policy.
const OemidPolicy &oemidPolicy(TabKind kind)
{
    for (const OemidPolicy &policy : kPolicies) {
        if (policy.kind == kind)
            return policy;
    }
    return kPolicies[2];
}

// The context comes from the policy. For example, TabKind::Upgrade with "OEMID ERROR" is looked up
// under UpgradeWidget, and a kind without its own row is translated under SetOEMID.
QString tabText(TabKind kind, const char *sourceText)
{
    return QCoreApplication::translate(oemidPolicy(kind).context, sourceText);
}

// Column layout lives in device::tabPolicy, not in kPolicies, and the OEMID result goes to that
// tab's describe column.
int oemidResultColumn(TabKind kind)
{
    return device::tabPolicy(kind).describeColumn;
}

// The verify outcome goes to the status column of the same device tab policy.
int oemidVerifyColumn(TabKind kind)
{
    return device::tabPolicy(kind).statusColumn;
}

} // namespace quillon::oemid
