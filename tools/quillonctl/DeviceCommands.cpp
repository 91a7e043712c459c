// quillonctl search: the devices on the LAN in the order the tabs list them.

#include "device/DeviceIdentity.h"
#include "device/LoginErrors.h"
#include "device/SdkSession.h"
#include "device/SearchDevices.h"
#include "device/TabPolicy.h"
#include "tools/quillonctl/CommandLine.h"
#include "tools/quillonctl/Commands.h"
#include "tools/quillonctl/RunOutput.h"

#include "Vantry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillon::ctl {

namespace {

// The search record's type, as the Latin-1 name that the table, the JSON and the sample choice all
// use.
QString typeOf(const SDK_CONFIG_NET_COMMON_V2 &found)
{
    return QString::fromLatin1(device::searchDeviceTypeName(device::searchDeviceType(found)));
}

// Builds every line first, then pads each column to its widest cell. For example, cells "1" and
// "10" in one column give width 2, so "1" becomes "1 ". Columns are separated by two spaces.
void printTable(const std::vector<SDK_CONFIG_NET_COMMON_V2> &records, const QStringList &hardware)
{
    // The upgrade tab's columns, as the tab shows them after a search (its status column,
    // "Destribe", is still empty then).
    const device::TabPolicy &policy = device::tabPolicy(TabKind::Upgrade);
    QList<QStringList> lines;
    QStringList header;
    // The header carries the policy's kColumnCount titles, followed by two extra columns not in
    // the tab.
    for (int column = 0; column < device::kColumnCount; ++column)
        header << QString::fromLatin1(policy.columns[static_cast<size_t>(column)].title);
    header << QStringLiteral("DevType") << QStringLiteral("Hardware");
    lines << header;
    for (size_t i = 0; i < records.size(); ++i) {
        // Each row is the tab's texts for search position i. hardware.value(i) gives an empty
        // string when the list has no entry i.
        lines << (device::rowTextsFromSearch(policy, static_cast<int>(i), records[i])
                  << typeOf(records[i]) << hardware.value(static_cast<int>(i)));
    }
    QList<int> widths(header.size(), 0);
    for (const QStringList &line : lines) {
        for (int column = 0; column < line.size(); ++column)
            widths[column] = std::max(widths[column], static_cast<int>(line[column].size()));
    }
    for (const QStringList &line : lines) {
        QString text;
        for (int column = 0; column < line.size(); ++column) {
            if (column > 0)
                text += QStringLiteral("  ");
            // The last column is left unpadded so lines carry no trailing spaces.
            text += column + 1 < line.size() ? line[column].leftJustified(widths[column]) : line[column];
        }
        out() << text << '\n';
    }
}

// Prints one JSON object per record. "no" is 1-based, like the tab's numbering.
void printJson(const std::vector<SDK_CONFIG_NET_COMMON_V2> &records, const QStringList &hardware)
{
    QJsonArray devices;
    for (size_t i = 0; i < records.size(); ++i) {
        const SDK_CONFIG_NET_COMMON_V2 &r = records[i];
        devices.append(QJsonObject{
            {"no", static_cast<int>(i) + 1},
            {"ip", device::searchIp(r)},
            {"port", device::searchPort(r)},
            {"mac", device::searchMac(r)},
            {"cloudId", device::searchCloudId(r)},
            {"version", device::searchVersion(r)},
            {"buildDate", device::searchBuildDate(r)},
            {"devType", typeOf(r)},
            {"hardware", hardware.value(static_cast<int>(i))},
            {"gateway", device::searchGateway(r)},
            {"hostName", device::searchHostName(r)},
        });
    }
    // With no records, this prints an empty array.
    out() << QString::fromUtf8(QJsonDocument(devices).toJson(QJsonDocument::Indented));
}
} // namespace

// Accepts --password, which is used only to read each device's hardware, and --json, which
// switches the output format. It exits 1 when the search itself failed and 0 otherwise, even with
// no devices.
int cmdSearch(const QStringList &args)
{
    const Arguments parsed(args, {QStringLiteral("password")}, {QStringLiteral("json")});
    if (!parsed.ok())
        return usageError(QStringLiteral("search"), parsed.error());
    if (!parsed.positional().isEmpty())
        return usageError(QStringLiteral("search"), QStringLiteral("takes no positional arguments"));

    bool ok = false;
    std::vector<SDK_CONFIG_NET_COMMON_V2> records;
    QStringList hardware;
    {
        // The session covers the search and every hardware read. Printing happens after it has
        // ended.
        const device::SdkSession sdk;
        records = device::searchDevices(device::kSearchWaitMs, &ok);
        for (const SDK_CONFIG_NET_COMMON_V2 &found : records)
            hardware << hardwareOf(found, parsed.value(QStringLiteral("password")));
    }
    // The failure is only reported after the scope ends, so any hardware reads run first.
    if (!ok) {
        err() << "quillonctl search: the device search failed (SDK error " << SdkGetLastError() << ")" << Qt::endl;
        return 1;
    }
    if (parsed.has(QStringLiteral("json")))
        printJson(records, hardware);
    else
        printTable(records, hardware);
    return 0;
}

} // namespace quillon::ctl
