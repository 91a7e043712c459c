#pragma once

// A clock the test moves by hand, for backoffs and deadlines without waiting.

#include "run/RunClock.h"

#include <atomic>

class FakeClock : public quillon::run::RunClock
{
public:
    quillon::run::SteadyTime now() const override
    {
        return quillon::run::SteadyTime(std::chrono::steady_clock::duration(m_ticks.load()));
    }
    void advance(std::chrono::milliseconds by)
    {
        m_ticks += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count();
    }

private:
    std::atomic<std::chrono::steady_clock::rep> m_ticks{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::hours(1)).count()};
};
