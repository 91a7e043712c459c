#pragma once

// How well the GUI thread keeps up while a tab runs, for the tab benchmarks:
// - LatencyProbe: a 10 ms precise timer on the GUI thread; each tick's delay past its due time
//   is one sample (a stalled event loop shows as one late tick), summed up as the median, the
//   99th percentile and the maximum;
// - TimedApplication: the application object timing every event the GUI thread handles, by
//   event type and receiver class, so the figures say what held the loop.
// Header-only; benchmarks only.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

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
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        --m_depth;
        Cost &cost = m_costs[{event->type(), receiver->metaObject()->className()}];
        ++cost.count;
        cost.totalNs += ns;
        cost.maxNs = std::max(cost.maxNs, ns);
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
        std::printf("# %s: GUI thread events, longest first (event type, receiver: count, total, longest)\n", label);
        for (int i = 0; i < lines && i < static_cast<int>(costs.size()); ++i) {
            const auto &[key, cost] = costs[static_cast<size_t>(i)];
            std::printf("#   %4d %-34s %7lld %9.1f ms %7.2f ms\n", key.first, key.second.constData(), cost.count,
                        cost.totalNs / 1e6, cost.maxNs / 1e6);
        }
    }

private:
    using Key = std::pair<int, QByteArray>;
    struct Cost
    {
        long long count = 0;
        qint64 totalNs = 0;
        qint64 maxNs = 0;
    };
    bool m_timing = false;
    int m_depth = 0;
    std::map<Key, Cost> m_costs;
};
