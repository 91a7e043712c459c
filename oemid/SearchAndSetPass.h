#pragma once

// The OEMID tab's pass over its rows: one row after another on the calling thread, with the
// counts its summary reads from any thread meanwhile (the rows still to do, and the one being
// written).

#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "oemid/SearchAndSet.h"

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
    // Works on the rows taken, in order, until `stop` is set; each row's outcome goes to
    // `ended` after it has left the counts. Rows not reached leave the counts at the end.
    void run(device::RowAccess &rows, const SearchAndSetOptions &options, const std::atomic<bool> &stop,
             const std::function<void(const device::DeviceOutcome &)> &ended);
    // Rows taken and not ended, and how many of them are at work (0 or 1), as the upgrade
    // runner counts its rows.
    std::pair<int, int> counts() const;

private:
    mutable std::mutex m_mutex;
    int m_rowCount = 0;
    int m_ended = 0;
    bool m_working = false;
};

} // namespace quillon::oemid
