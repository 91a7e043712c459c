#pragma once

// How well the GUI thread keeps up while a tab runs, for the tab benchmarks:
// - LatencyProbe: a 10 ms precise timer on the GUI thread; each tick's delay past its due time
//   is one sample (a stalled event loop shows as one late tick), summed up as the median, the
//   99th percentile and the maximum;
// - TimedApplication: the application object timing every event the GUI thread handles, by
//   event type and receiver class (with its parent's class), in wall time and in the GUI
//   thread's own CPU time, so the figures say what held the loop: an event long in wall time
//   but short in CPU time was the thread waiting for a core, not working;
// - searchAndSelectAll: a tab's search, waited for on the event loop, then every row ticked.
// Header-only; benchmarks only.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

class LatencyProbe
{
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_samples.push_back(std::max<qint64>(0, now - m_last - kTickNs));
            m_last = now;
        });
    }

    void start()
    {
        m_samples.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start(static_cast<int>(kTickNs / 1'000'000));
    }
    void stop() { m_timer.stop(); }

    // The sample at a fraction of the sorted samples (0.5 median, 1 the maximum), in ms.
    double quantileMs(double q) const
    {
        if (m_samples.empty())
            return 0;
        std::vector<qint64> sorted = m_samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))] / 1e6;
    }
    size_t count() const { return m_samples.size(); }

    // "<label> latency median|p99|max  X ms" lines, the form bench/run.sh reads.
    void print(const char *label) const
    {
        std::printf("%s latency median  %.2f ms\n", label, quantileMs(0.5));
        std::printf("%s latency p99     %.2f ms\n", label, quantileMs(0.99));
        std::printf("%s latency max     %.2f ms (%zu ticks of %lld ms)\n", label, quantileMs(1.0), count(),
                    kTickNs / 1'000'000);
    }

private:
    static constexpr qint64 kTickNs = 10'000'000;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<qint64> m_samples; // ns each tick came after it was due
    QTimer m_timer;
};

class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Nested events (sent from inside another one) count in their outer event.
        if (!m_timing || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        // Taken before the event runs: it may delete its receiver.
        QByteArray name = receiver->metaObject()->className();
        if (receiver->parent())
            name += QByteArray("<") + receiver->parent()->metaObject()->className();
        const int type = event->type();
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 cpuNs = threadCpuNs() - cpuStart;
        const qint64 ns = timer.nsecsElapsed();
        --m_depth;
        Cost &cost = m_costs[{type, name}];
        ++cost.count;
        cost.totalNs += ns;
        cost.maxNs = std::max(cost.maxNs, ns);
        cost.totalCpuNs += cpuNs;
        cost.maxCpuNs = std::max(cost.maxCpuNs, cpuNs);
        return result;
    }

    void setTiming(bool on) { m_timing = on; }
    void resetTiming() { m_costs.clear(); }

    // The event kinds with the longest single events, longest first.
    void printSlowest(const char *label, int lines) const
    {
        std::vector<std::pair<Key, Cost>> costs(m_costs.begin(), m_costs.end());
        std::sort(costs.begin(), costs.end(),
                  [](const auto &a, const auto &b) { return a.second.maxNs > b.second.maxNs; });
        std::printf("# %s: GUI thread events, longest first (event type, receiver<parent: count; wall total, "
                    "longest; GUI thread CPU total, longest)\n",
                    label);
        for (int i = 0; i < lines && i < static_cast<int>(costs.size()); ++i) {
            const auto &[key, cost] = costs[static_cast<size_t>(i)];
            std::printf("#   %4d %-40s %7lld; %8.1f ms %7.2f ms; %8.1f ms %7.2f ms\n", key.first,
                        key.second.constData(), cost.count, cost.totalNs / 1e6, cost.maxNs / 1e6, cost.totalCpuNs / 1e6,
                        cost.maxCpuNs / 1e6);
        }
    }

private:
    using Key = std::pair<int, QByteArray>;
    struct Cost
    {
        long long count = 0;
        qint64 totalNs = 0;
        qint64 maxNs = 0;
        qint64 totalCpuNs = 0;
        qint64 maxCpuNs = 0;
    };

    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    bool m_timing = false;
    int m_depth = 0;
    std::map<Key, Cost> m_costs;
};

// Presses the tab's search, runs the event loop until its table lists `devices` rows (30 s at
// most), then ticks every row. False, with a line on stderr, when the search found fewer.
template <class Tab> bool searchAndSelectAll(Tab &tab, int devices)
{
    tab.show();
    tab.template findChild<QPushButton *>(QStringLiteral("SearchButton"))->click();
    QElapsedTimer wait;
    wait.start();
    while (tab.deviceTable()->rowCount() < devices && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (tab.deviceTable()->rowCount() < devices) {
        std::fprintf(stderr, "search found %d of %d devices\n", tab.deviceTable()->rowCount(), devices);
        return false;
    }
    tab.template findChild<QPushButton *>(QStringLiteral("selectBtn"))->click();
    return true;
}
