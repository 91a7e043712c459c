#pragma once

// The devices a run takes, worked out once for a tab's press and a command alike: the ticked
// rows (tabs) or the rows --all / --ip name (commands), less those the --retry-failed report
// leaves out; how each is named in a command's output; and which devices share one address.
// Devices fresh from the factory often share an address, and every login there reaches the
// first of them: the table marks such rows and a command's lines name them with their MAC.

#include "device/DevInfo.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillon::run {

// A device a table lists: its row, its address and its MAC (empty when unknown).
struct ListedDevice
{
    int row = -1;
    QString address;
    QString mac;
};

// The row's device as its record names it.
ListedDevice listedDevice(int row, const DEV_INFO &record);

// Which rows share an address, kept as rows are listed and as devices change address.
class SharedAddresses
{
public:
    // Lists a row at its address. Returns every row at that address, this one included, when
    // it is now shared; empty when the row is alone there.
    QList<int> add(int row, const QString &address);
    // The row's device has a new address (the IP change): returns the rows listed as sharing
    // an address that they now hold alone.
    QList<int> move(int row, const QString &address);
    // How many listed devices are at the row's address (0 for a row not listed).
    int devicesAt(int row) const;
    bool shared(int row) const { return devicesAt(row) > 1; }
    void clear();

private:
    QHash<QString, QList<int>> m_rowsByAddress;
    QHash<int, QString> m_addressOf;
};

// How a command's lines name a device: its address, with the MAC when others share it.
QString deviceLabel(const ListedDevice &device, bool shared);

// The devices a run takes.
struct Selection
{
    QList<int> rows;             // in the order taken
    QMap<int, QString> macByRow; // the device each row takes (the run ledger's start)
    QMap<int, QString> labels;   // the address, with the MAC when shared
};

// The selection of `rows` among the devices listed (the labels know every listed device).
Selection selectRows(const QList<ListedDevice> &listed, const QList<int> &rows);

// What a command line asks for: --all, --ip A[,B...], --retry-failed REPORT.
struct AddressRequest
{
    bool all = false;
    bool ip = false;
    QString ipList; // --ip's value
    bool retryFailed = false;
};
// The addresses --ip names (empty with --all, or with --retry-failed alone: the report's failed
// devices). False with a usage message unless exactly one of --all and --ip is given (or
// neither, with --retry-failed) and --ip names at least one address.
bool requestedAddresses(const AddressRequest &request, QStringList *addresses, QString *error);

// The rows at `addresses`, in the order given (every device at a shared address, in table
// order); every listed row when `addresses` is empty. False with the first address no listed
// device has (`missing`).
bool rowsAtAddresses(const QList<ListedDevice> &listed, const QStringList &addresses, QList<int> *rows,
                     QString *missing);

// With a report (--retry-failed), keeps only the rows whose device, by MAC, failed in it; an
// empty path keeps every row. False with the reader's message when the report cannot be read.
bool keepFailedIn(const QString &reportPath, QList<int> *rows, const std::function<QString(int row)> &macOf,
                  QString *error);

// What a command takes: the rows at `addresses` (every row when empty), then the report's
// filter. Why nothing could be taken: an address no device has, or a report not read.
enum class SelectionFault { None, NoDeviceAt, ReportUnreadable };
// Fills `selection`; on a fault `detail` is the missing address or the reader's message.
SelectionFault selectDevices(const QList<ListedDevice> &listed, const QStringList &addresses,
                             const QString &retryReport, Selection *selection, QString *detail);

} // namespace quillon::run
