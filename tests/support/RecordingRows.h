/*
 * Stands in for the table the device code reads and writes: a test seeds rows with setRecord, the
 * code under test calls the RowAccess overrides, and the test reads back records and cell texts.
 * Records sit in a vector with one optional slot per row up to kMaxRows, an empty slot meaning the
 * row has no record; writes go to a hash from row to a list kept in call order. One mutex guards
 * both, so calls may come from any thread.
 */
#pragma once

// A RowAccess for core tests: keeps the records and every text written, per row, in order.

#include "device/RowAccess.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <mutex>
#include <optional>
#include <vector>

class RecordingRows : public quillon::device::RowAccess
{
public:
    struct Write
    {
        int column;
        QString text;
    };

    // The row must lie in 0 to kMaxRows - 1, as must the one given to record(); no range check is
    // made here.
    void setRecord(int row, const DEV_INFO &record)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records[static_cast<size_t>(row)] = record;
    }

    std::optional<DEV_INFO> record(int row) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records[static_cast<size_t>(row)];
    }

    // Every text written to the row, oldest first.
    QList<Write> writes(int row) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes.value(row);
    }

    // The cell's current text.
    QString text(int row, int column) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Scans newest first, so the last write to the column wins: writes (2, "a") then (2, "c")
        // give "c"; a column never written gives an empty string.
        const QList<Write> all = m_writes.value(row);
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->column == column)
                return it->text;
        }
        return {};
    }

    void SetCellText(int row, int column, const QString &text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes[row].append({column, text});
    }

    bool ReadRowRecord(int row, int, DEV_INFO *out) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row < 0 || row >= quillon::device::kMaxRows || !m_records[static_cast<size_t>(row)])
            return false;
        *out = *m_records[static_cast<size_t>(row)];
        return true;
    }

    void ClearRowLogin(int row) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row >= 0 && row < quillon::device::kMaxRows && m_records[static_cast<size_t>(row)])
            m_records[static_cast<size_t>(row)]->lLoginID = 0;
    }

    // The change runs with the mutex held, so it must not call back into this object; a missing or
    // out-of-range row leaves it uncalled and returns false.
    bool UpdateRowRecord(int row, const std::function<void(DEV_INFO &)> &change) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row < 0 || row >= quillon::device::kMaxRows || !m_records[static_cast<size_t>(row)])
            return false;
        change(*m_records[static_cast<size_t>(row)]);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    // On the heap: a full table of records is megabytes, too much for a test's stack.
    std::vector<std::optional<DEV_INFO>> m_records = std::vector<std::optional<DEV_INFO>>(quillon::device::kMaxRows);
    QHash<int, QList<Write>> m_writes;
};
