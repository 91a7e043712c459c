#pragma once

#include "device/DevInfo.h"

#include <QString>

#include <functional>

namespace quillon::device {

// The row helpers of a tab: the only way worker threads, SDK callbacks and the per-device
// steps (IP change, configuration import, OEMID, factory records) read a row's record or
// write a row's texts. Every call may come from any thread. Texts written to one row appear
// in the order written; a burst of writes to one cell may be coalesced, the last text wins.
class RowAccess
{
public:
    virtual ~RowAccess() = default;

    // Sets the display text of a cell.
    virtual void SetCellText(int row, int column, const QString &text) = 0;
    // Copies the row's record out; false when the row has no record. The column is the one
    // that holds the record (0).
    virtual bool ReadRowRecord(int row, int column, DEV_INFO *out) const = 0;
    // Sets the row's stored login handle to 0 (no logout).
    virtual void ClearRowLogin(int row) = 0;
    // Changes the row's own record under the table lock (the IP change and the dispatcher's
    // password write); false when the row has no record.
    virtual bool UpdateRowRecord(int row, const std::function<void(DEV_INFO &)> &change) = 0;
};

} // namespace quillon::device
