#pragma once

// Which failed devices are tried again, and when. One table says whether a failure is
// recoverable (the device was busy, away or the network cut it off: another attempt may
// succeed and changes nothing that the first did not) or final (the device refused, or it
// is not the device meant: trying again would do harm or the same again). Recoverable
// failures wait an exponential backoff with jitter before their next attempt, so a busy
// device is not hammered and many devices do not retry in step.

#include "device/DeviceOutcome.h"
#include "run/RunClock.h"

#include <QString>

#include <chrono>
#include <map>

namespace quillon::run {

enum class FailureClass { NotAFailure, Recoverable, Final };

// The one retry table. Success and skipped outcomes are NotAFailure; a failure is
// Recoverable only when the table lists its kind and code as such (not found, a time-out,
// "System is busying", a network error or a transfer the network cut), else Final.
FailureClass classifyOutcome(const device::DeviceOutcome &outcome);

// Stable untranslated name: "recoverable", "final", "none".
const char *failureClassName(FailureClass failureClass);

struct BackoffPolicy
{
    std::chrono::milliseconds first{5000}; // the wait before the second attempt
    int factor = 3;                        // each later wait is this many times the one before
    std::chrono::milliseconds cap{120000}; // no wait is longer
    double jitter = 0.2;                   // each wait is drawn from +-20 % around its figure
};

// The wait after `failedAttempts` failed attempts (1: the first attempt failed):
// first * factor^(failedAttempts - 1), capped, then spread by the jitter and capped again.
// The random source gives a number in [0, 1).
std::chrono::milliseconds backoffDelay(const BackoffPolicy &policy, int failedAttempts, const RandomSource &random);

// The attempts of the devices of one run (or one line-mode shift), keyed by MAC: how many
// were made, the last failure, and when the next may start. Not thread-safe: one owner.
class RetrySchedule
{
public:
    RetrySchedule(int retries, BackoffPolicy policy, std::shared_ptr<RunClock> clock, RandomSource random);

    struct Decision
    {
        bool retry = false;
        int attempts = 0;                  // attempts made so far, the one that just ended included
        std::chrono::milliseconds wait{0}; // before the next attempt, when retried
    };

    // An attempt of the device begins.
    void started(const QString &mac);
    // The device's attempt ended with this outcome: tried again when its failure is
    // recoverable and fewer than 1 + retries attempts were made.
    Decision ended(const QString &mac, const device::DeviceOutcome &outcome);
    // Whether the device may be taken up now: it has no attempt or its backoff is over, and
    // no final answer holds.
    bool due(const QString &mac) const;
    int attempts(const QString &mac) const;
    int retries() const { return m_retries; }
    // Forget a device (a new shift).
    void forget(const QString &mac);

private:
    struct Entry
    {
        int attempts = 0;
        bool closed = false; // ended with no retry left
        SteadyTime notBefore{};
    };
    int m_retries;
    BackoffPolicy m_policy;
    std::shared_ptr<RunClock> m_clock;
    RandomSource m_random;
    std::map<QString, Entry> m_entries;
};

} // namespace quillon::run
