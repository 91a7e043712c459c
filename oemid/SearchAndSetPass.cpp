#include "oemid/SearchAndSetPass.h"

namespace quillon::oemid {

void SearchAndSetPass::begin(int rowCount)
{
    QList<int> rows;
    for (int row = 0; row < rowCount; ++row)
        rows << row;
    begin(rows);
}

void SearchAndSetPass::begin(const QList<int> &rows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows = rows;
    m_ended = 0;
    m_working = false;
}

void SearchAndSetPass::run(device::RowAccess &rows, const SearchAndSetOptions &options, const std::atomic<bool> &stop,
                           const std::function<void(const device::DeviceOutcome &)> &ended)
{
    QList<int> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        taken = m_rows;
    }
    for (const int row : taken) {
        // The stop is only looked at between rows: a row begun runs to its end, its write and
        // record together.
        const bool cancelled = stop;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_working = !cancelled;
        }
        const device::DeviceOutcome outcome =
            cancelled ? cancelSearchAndSetRow(rows, row) : searchAndSetRow(rows, row, options);
        {
            // Out of the counts before its outcome is counted: never counted twice.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_working = false;
            ++m_ended;
        }
        if (ended)
            ended(outcome);
    }
}

std::pair<int, int> SearchAndSetPass::counts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {static_cast<int>(m_rows.size()) - m_ended, m_working ? 1 : 0};
}

} // namespace quillon::oemid
