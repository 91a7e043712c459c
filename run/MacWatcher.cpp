/*
 * Runs one background search loop and hands each result to every subscriber. The constructor
 * starts the thread and `loop` waits until at least one subscriber exists. It then searches once
 * the smallest subscribed interval has passed, or at once when `subscribe` or `searchSoon` set
 * `m_soon`. Each result becomes a `LanSnapshot` keyed by lower-case MAC, is stored as the latest,
 * and is passed to the listeners with the mutex released. `unsubscribe` and the destructor
 * coordinate with that round through `m_calling`, `m_idle` and `m_stopping`. `sharedMacWatcher`
 * gives out a single instance per process while any holder keeps it alive.
 */
#include "run/MacWatcher.h"

#include "device/SdkSession.h"
#include "device/SearchDevices.h"

#include <algorithm>
#include <vector>

namespace quillon::run {

const SDK_CONFIG_NET_COMMON_V2 *LanSnapshot::find(const QString &mac) const
{
    // Keys are stored lower-case when the snapshot is built, so "AA:BB" and "aa:bb" find the same
    // record.
    const auto it = byMac.find(mac.toLower());
    return it == byMac.end() ? nullptr : &it->second;
}

MacWatcher::MacWatcher(Search search) : m_search(std::move(search))
{
    if (!m_search)
        m_search = [](int waitMs, bool *ok) { return device::searchDevices(waitMs, ok); };
    m_thread = std::thread([this] { loop(); });
    // `m_threadId` is written under the same mutex that `unsubscribe` reads it under.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadId = m_thread.get_id();
}

MacWatcher::~MacWatcher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int MacWatcher::subscribe(std::chrono::milliseconds interval, Listener listener)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextId++;
        // The interval is clamped to at least 1 ms, because a zero or negative interval would make
        // every round due at once. The listener is held by `shared_ptr` so a round's copy stays
        // valid if the entry is erased mid-round.
        m_subscribers[id] = {std::max(interval, std::chrono::milliseconds(1)),
                             std::make_shared<Listener>(std::move(listener))};
        // Makes the first search start without waiting a whole interval.
        m_soon = true;
    }
    m_wake.notify_all();
    return id;
}

void MacWatcher::unsubscribe(int id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_subscribers.erase(id);
    // On the watcher's own thread, `m_calling` stays true until this very listener returns, so
    // waiting would deadlock.
    if (std::this_thread::get_id() != m_threadId)
        m_idle.wait(lock, [this] { return !m_calling; });
}

void MacWatcher::searchSoon()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_soon = true;
    }
    m_wake.notify_all();
}

LanSnapshot MacWatcher::latest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_latest;
}

void MacWatcher::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::uint64_t number = 0;
    auto last = std::chrono::steady_clock::time_point{};
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_subscribers.empty(); });
        if (m_stopping)
            return;
        // With subscribers at 5000 ms and 2000 ms, searches run every 2000 ms.
        std::chrono::milliseconds interval = std::chrono::milliseconds::max();
        for (const auto &entry : m_subscribers)
            interval = std::min(interval, entry.second.interval);
        // `last` starts at the clock's epoch, so the first `due` lies in the past.
        const auto due = last + interval;
        if (!m_soon && std::chrono::steady_clock::now() < due) {
            // Wakes early on stop, `searchSoon` or the last unsubscribe; `continue` recomputes the
            // interval from the current subscribers.
            m_wake.wait_until(lock, due, [this] { return m_stopping || m_soon || m_subscribers.empty(); });
            continue;
        }
        m_soon = false;
        lock.unlock();

        // A search listens no longer than the time between searches.
        const int waitMs = static_cast<int>(std::min<long long>(device::kSearchWaitMs, interval.count()));
        // Taken before the search, so the interval runs from start to start.
        last = std::chrono::steady_clock::now();
        bool ok = false;
        const std::vector<SDK_CONFIG_NET_COMMON_V2> records = m_search(waitMs, &ok);
        LanSnapshot snapshot;
        snapshot.number = ++number;
        snapshot.ok = ok;
        snapshot.at = std::chrono::steady_clock::now();
        for (const SDK_CONFIG_NET_COMMON_V2 &record : records)
            snapshot.byMac[device::searchMac(record).toLower()] = record;

        lock.lock();
        m_latest = snapshot;
        std::vector<std::shared_ptr<Listener>> listeners;
        for (const auto &entry : m_subscribers)
            listeners.push_back(entry.second.listener);
        m_calling = true;
        // Listeners run outside the lock, so they may read latest() or ask for a search; an
        // unsubscribe from another thread waits for this round to end.
        lock.unlock();
        for (const auto &listener : listeners)
            (*listener)(snapshot);
        lock.lock();
        // Releases any `unsubscribe` waiting for this round to finish.
        m_calling = false;
        m_idle.notify_all();
    }
}

std::shared_ptr<MacWatcher> sharedMacWatcher()
{
    static std::mutex mutex;
    // Held weakly, so the watcher and its thread end when the last holder lets go; a later call
    // makes a new one whose snapshot numbers start at 1 again.
    static std::weak_ptr<MacWatcher> shared;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<MacWatcher> watcher = shared.lock();
    if (!watcher) {
        watcher = std::make_shared<MacWatcher>();
        shared = watcher;
    }
    return watcher;
}

} // namespace quillon::run
