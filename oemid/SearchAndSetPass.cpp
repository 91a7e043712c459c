#include "oemid/SearchAndSetPass.h"

namespace quillon::oemid {

void SearchAndSetPass::begin(int rowCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rowCount = rowCount;
    m_ended = 0;
    m_working = false;
}

void SearchAndSetPass::run(device::RowAccess &rows, const SearchAndSetOptions &options, const std::atomic<bool> &stop,
                           const std::function<void(const device::DeviceOutcome &)> &ended)
{
    int rowCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        rowCount = m_rowCount;
    }
    for (int row = 0; row < rowCount && !stop; ++row) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_working = true;
        }
        const device::DeviceOutcome outcome = searchAndSetRow(rows, row, options);
        {
            // Out of the counts before its outcome is counted: never counted twice.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_working = false;
            ++m_ended;
        }
        if (ended)
            ended(outcome);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = m_rowCount;
    m_working = false;
}

std::pair<int, int> SearchAndSetPass::counts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_rowCount - m_ended, m_working ? 1 : 0};
}

} // namespace quillon::oemid
