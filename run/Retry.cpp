#include "run/Retry.h"

#include "Vantry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillon::run {

namespace {

using device::OutcomeKind;

constexpr int kAnyCode = INT_MIN; // every code of the kind

struct RetryRule
{
    OutcomeKind kind;
    int sdkCode; // or kAnyCode
    FailureClass failureClass;
};

// First match wins; a failure not listed is final.
constexpr RetryRule kRetryTable[] = {
    // The device did not answer, answered late or was busy: it may answer the next time.
    {OutcomeKind::LoginFailed, SDK_ERR_DEVICE_NOT_FOUND, FailureClass::Recoverable},
    {OutcomeKind::LoginFailed, SDK_ERR_TIMEOUT, FailureClass::Recoverable},
    {OutcomeKind::LoginFailed, SDK_ERR_BUSY, FailureClass::Recoverable},
    {OutcomeKind::LoginFailed, SDK_ERR_NETWORK, FailureClass::Recoverable},
    {OutcomeKind::IpChangeFailed, SDK_ERR_DEVICE_NOT_FOUND, FailureClass::Recoverable},
    // The transfer did not start because the device went away, or the network cut it while
    // the file was sent (the device flashes nothing until it has the whole file).
    {OutcomeKind::TransferFailed, SDK_ERR_DEVICE_NOT_FOUND, FailureClass::Recoverable},
    {OutcomeKind::TransferFailed, SDK_ERR_TIMEOUT, FailureClass::Recoverable},
    {OutcomeKind::TransferError, SDK_ERR_TIMEOUT, FailureClass::Recoverable},
    {OutcomeKind::TransferError, SDK_ERR_DEVICE_NOT_FOUND, FailureClass::Recoverable},
    // Wrong password, locked or unknown user, hardware mismatch, a refused upgrade, every
    // OEMID refusal, a package that could not be made: the same attempt fails the same way.
    {OutcomeKind::LoginFailed, kAnyCode, FailureClass::Final},
    {OutcomeKind::HardwareMismatch, kAnyCode, FailureClass::Final},
    {OutcomeKind::OemidStepFailed, kAnyCode, FailureClass::Final},
    {OutcomeKind::PackageStepFailed, kAnyCode, FailureClass::Final},
    {OutcomeKind::TransferError, kAnyCode, FailureClass::Final},
    {OutcomeKind::TransferFailed, kAnyCode, FailureClass::Final},
};

} // namespace

FailureClass classifyOutcome(const device::DeviceOutcome &outcome)
{
    if (!outcome.failed())
        return FailureClass::NotAFailure;
    for (const RetryRule &rule : kRetryTable) {
        if (rule.kind == outcome.kind && (rule.sdkCode == kAnyCode || rule.sdkCode == outcome.sdkCode))
            return rule.failureClass;
    }
    return FailureClass::Final;
}

const char *failureClassName(FailureClass failureClass)
{
    switch (failureClass) {
    case FailureClass::Recoverable:
        return "recoverable";
    case FailureClass::Final:
        return "final";
    case FailureClass::NotAFailure:
        break;
    }
    return "none";
}

std::chrono::milliseconds backoffDelay(const BackoffPolicy &policy, int failedAttempts, const RandomSource &random)
{
    const double cap = static_cast<double>(policy.cap.count());
    double wait = static_cast<double>(policy.first.count());
    for (int i = 1; i < failedAttempts && wait < cap; ++i)
        wait *= std::max(policy.factor, 1);
    wait = std::min(wait, cap);
    const double spread = std::clamp(policy.jitter, 0.0, 1.0);
    const double draw = random ? std::clamp(random(), 0.0, 1.0) : 0.5;
    wait *= 1.0 + spread * (2.0 * draw - 1.0);
    return std::chrono::milliseconds(static_cast<long long>(std::llround(std::clamp(wait, 0.0, cap))));
}

RetrySchedule::RetrySchedule(int retries, BackoffPolicy policy, std::shared_ptr<RunClock> clock, RandomSource random)
    : m_retries(std::max(retries, 0)), m_policy(policy), m_clock(std::move(clock)), m_random(std::move(random))
{
}

void RetrySchedule::started(const QString &mac)
{
    ++m_entries[mac.toLower()].attempts;
}

RetrySchedule::Decision RetrySchedule::ended(const QString &mac, const device::DeviceOutcome &outcome)
{
    Entry &entry = m_entries[mac.toLower()];
    entry.attempts = std::max(entry.attempts, 1);
    Decision decision;
    decision.attempts = entry.attempts;
    if (classifyOutcome(outcome) != FailureClass::Recoverable || entry.attempts > m_retries) {
        entry.closed = true;
        return decision;
    }
    decision.retry = true;
    decision.wait = backoffDelay(m_policy, entry.attempts, m_random);
    entry.notBefore = m_clock->now() + decision.wait;
    return decision;
}

bool RetrySchedule::due(const QString &mac) const
{
    const auto it = m_entries.find(mac.toLower());
    return it == m_entries.end() || (!it->second.closed && m_clock->now() >= it->second.notBefore);
}

int RetrySchedule::attempts(const QString &mac) const
{
    const auto it = m_entries.find(mac.toLower());
    return it == m_entries.end() ? 0 : it->second.attempts;
}

void RetrySchedule::forget(const QString &mac)
{
    m_entries.erase(mac.toLower());
}

} // namespace quillon::run
