#pragma once

// The OEMID pass over its rows (the tab's and quillonctl provision's): one row after another on
// the calling thread, with the counts its summary reads from any thread meanwhile (the rows
// still to do, and the one being written). A stop lets the row at work finish, so that a device
// written always gets its record, and ends every row not yet begun as cancelled.

#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "oemid/SearchAndSet.h"

#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace quillon::oemid {

class SearchAndSetPass
{
public:
    // The pass takes this many rows: they count as queued from the press on, through the
    // pause before the first.
    void begin(int rowCount);
    // The pass takes these rows, in this order.
    void begin(const QList<int> &rows);
    // Works on the rows taken, in order, until `stop` is set; each row's outcome goes to
    // `ended` after it has left the counts. Once `stop` is set, each row not begun ends
    // cancelled, its outcome handed to `ended` as well.
    void run(device::RowAccess &rows, const SearchAndSetOptions &options, const std::atomic<bool> &stop,
             const std::function<void(const device::DeviceOutcome &)> &ended);
    // Rows taken and not ended, and how many of them are at work (0 or 1), as the upgrade
    // runner counts its rows.
    std::pair<int, int> counts() const;

private:
    mutable std::mutex m_mutex;
    QList<int> m_rows;
    int m_ended = 0;
    bool m_working = false;
};

} // namespace quillon::oemid
