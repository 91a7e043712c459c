/*
 * Supplies the process-wide system clock, made once on first call, and random sources that each
 * own one seeded engine.
 */
#include "run/RunClock.h"

#include <mutex>
#include <random>

namespace quillon::run {

const std::shared_ptr<RunClock> &systemClock()
{
    static const std::shared_ptr<RunClock> clock = std::make_shared<SystemClock>();
    return clock;
}

RandomSource systemRandom()
{
    struct Shared
    {
        std::mutex mutex;
        std::mt19937_64 engine{std::random_device{}()};
    };
    // Copies of the returned function share this engine, so the lock is needed.
    auto shared = std::make_shared<Shared>();
    return [shared] {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return std::uniform_real_distribution<double>(0.0, 1.0)(shared->engine);
    };
}

} // namespace quillon::run
