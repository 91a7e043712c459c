#pragma once

// One periodic LAN search that any run can subscribe to, finding devices by MAC: line mode
// sees devices come and go with it, and a run's verification finds a rebooted device again,
// also at another address. A device answering twice (one MAC, two records or addresses) is
// one device; a device whose MAC changed is another device.
//
// Threads: the watcher searches on a thread of its own and calls every listener there after
// each search, in subscription order. A listener must return soon (hand work elsewhere) and
// must not subscribe or unsubscribe from inside the call.

#include "Vantry.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quillon::run {

// What one search saw.
struct LanSnapshot
{
    std::uint64_t number = 0; // 1 for the first search of the watcher
    bool ok = true;           // false: the search itself failed (nothing can be told about the LAN)
    std::chrono::steady_clock::time_point at;
    std::map<QString, SDK_CONFIG_NET_COMMON_V2> byMac; // MAC in lower case -> its record

    const SDK_CONFIG_NET_COMMON_V2 *find(const QString &mac) const;
};

class MacWatcher
{
public:
    using Listener = std::function<void(const LanSnapshot &)>;
    // The search itself, replaceable for tests; the default is device::searchDevices.
    using Search = std::function<std::vector<SDK_CONFIG_NET_COMMON_V2>(int waitMs, bool *ok)>;

    MacWatcher(Search search = {});
    ~MacWatcher(); // stops the thread; no listener is called after it returns

    MacWatcher(const MacWatcher &) = delete;
    MacWatcher &operator=(const MacWatcher &) = delete;

    // Searches at least every `interval` while subscribed (the smallest interval of all
    // subscribers counts). The first search starts at once.
    int subscribe(std::chrono::milliseconds interval, Listener listener);
    // After it returns the listener is not called any more (unless called on the watcher's
    // own thread, from the listener itself).
    void unsubscribe(int id);
    // Starts the next search now rather than at its time.
    void searchSoon();
    LanSnapshot latest() const;

private:
    void loop();

    Search m_search;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle; // a round of listener calls ended
    bool m_stopping = false;
    bool m_soon = false;
    bool m_calling = false;
    int m_nextId = 1;
    struct Subscriber
    {
        std::chrono::milliseconds interval;
        std::shared_ptr<Listener> listener;
    };
    std::map<int, Subscriber> m_subscribers;
    LanSnapshot m_latest;
    std::thread m_thread;
    std::thread::id m_threadId;
};

// The process's one watcher, made when first asked for and kept while anyone holds it.
std::shared_ptr<MacWatcher> sharedMacWatcher();

} // namespace quillon::run
