#pragma once

// Holds threads of the code under test at a point of the test's choosing: each thread that
// calls pass() is counted and waits until the gate opens: when the test opens it, or by itself
// once openAt threads have arrived. The gate opens on destruction, so a failed check never
// leaves a thread waiting for a destructor that joins it. A thread gives up waiting after
// `guard`, so a fault under test fails the test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <mutex>

class Gate
{
public:
    explicit Gate(int openAt = 0, std::chrono::milliseconds guard = std::chrono::seconds(60))
        : m_openAt(openAt), m_guard(guard)
    {
    }
    ~Gate() { open(); }

    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    // False when the guard ran out before the gate opened.
    bool pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        if (m_openAt > 0 && m_arrived >= m_openAt)
            m_open = true;
        m_changed.notify_all();
        return m_changed.wait_for(lock, m_guard, [this] { return m_open; });
    }

    int arrived() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrived;
    }

    // Blocks until `count` threads have arrived (false when the guard runs out first).
    bool waitForArrivals(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, m_guard, [this, count] { return m_arrived >= count; });
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_openAt;
    const std::chrono::milliseconds m_guard;
    int m_arrived = 0;
    bool m_open = false;
};
