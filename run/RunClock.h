#pragma once

// Time and chance as a run sees them. Retries, verification and line mode take these as
// values, so tests run them with a clock they move and a random source they fix.

#include <chrono>
#include <functional>
#include <memory>

namespace quillon::run {

using SteadyTime = std::chrono::steady_clock::time_point;

class RunClock
{
public:
    virtual ~RunClock() = default;
    virtual SteadyTime now() const = 0;
};

// The machine's monotonic clock.
class SystemClock : public RunClock
{
public:
    SteadyTime now() const override { return std::chrono::steady_clock::now(); }
};

const std::shared_ptr<RunClock> &systemClock();

// A number in [0, 1), for the jitter of a backoff.
using RandomSource = std::function<double()>;

// Drawn from a generator seeded once from the system's entropy; any thread.
RandomSource systemRandom();

} // namespace quillon::run
