#pragma once

// An OutcomeObserver for tests: keeps every outcome in arrival order and lets the test wait
// for a number of them.

#include "device/DeviceOutcome.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

class OutcomeLog : public quillon::device::OutcomeObserver
{
public:
    void deviceEnded(const quillon::device::DeviceOutcome &outcome) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcomes.append(outcome);
        m_changed.notify_all();
    }

    bool waitFor(int count, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_outcomes.size() >= count; });
    }

    QList<quillon::device::DeviceOutcome> all() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcomes;
    }

    int count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_outcomes.size());
    }

    // The outcome of a row; none when the row has not ended.
    std::optional<quillon::device::DeviceOutcome> forRow(int row) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &outcome : m_outcomes) {
            if (outcome.row == row)
                return outcome;
        }
        return std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<quillon::device::DeviceOutcome> m_outcomes;
};
