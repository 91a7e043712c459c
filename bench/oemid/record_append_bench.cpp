// Factory record appends late in a long day against appends to a fresh daily file, timed in
// this process. Each append is what provisioning does for a device: the pending entry saved
// (on the disk), then its record committed. Rounds alternate between the two files; the fresh
// file starts empty each round. The same is done with the append that reads the whole file to
// refuse a duplicate (what settling an entry left by another pass does), for comparison.
// Prints table rows "name | ours | peer | ratio": ms per append at LINES lines (ours) beside a
// fresh file (peer) as "median [first-third quartile]" over the rounds, ratio = ours / peer.
// Usage: record_append_bench [LINES [APPENDS [ROUNDS]]]   (default 100000 lines, 200, 9)

#include "oemid/FactoryRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillon::oemid;

namespace {

constexpr char kDailyName[] = "001A2B3C4D5E2021-05-11.log";

FactoryRecord recordOf(const QString &programDir, int n)
{
    FactoryRecord record;
    record.serial = QStringLiteral("SER%1").arg(n, 8, 10, QLatin1Char('0'));
    record.devMac = QStringLiteral("0012%1").arg(n, 8, 16, QLatin1Char('0'));
    record.oemid = QStringLiteral("VEL01");
    record.path = recordDirs(programDir).unupload + QLatin1Char('/') + QLatin1String(kDailyName);
    record.line = record.serial + QLatin1Char(',') + record.devMac +
                  QStringLiteral(",VEL01,2021-05-11 10-20-30,001A2B3C4D5E,4C6B4D3773324871");
    return record;
}

enum class Way { Provision, ReadingAppend };

// Milliseconds per append of count new records, numbered from first.
double appendMs(const QString &programDir, Way way, int first, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        const FactoryRecord record = recordOf(programDir, i);
        bool written = false;
        if (way == Way::Provision)
            written =
                savePendingRecord(programDir, record) && commitPendingRecord(programDir, record, Commit::Fresh).written;
        else
            written = appendRecordLine(programDir, record).written;
        if (!written) {
            std::fprintf(stderr, "record_append_bench: append failed in %s\n", qPrintable(programDir));
            std::exit(1);
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / count;
}

struct Spread
{
    double median, low, high;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&values](double q) {
        const double i = q * static_cast<double>(values.size() - 1);
        const size_t lo = static_cast<size_t>(i);
        const size_t hi = std::min(lo + 1, values.size() - 1);
        return values[lo] + (i - static_cast<double>(lo)) * (values[hi] - values[lo]);
    };
    return {at(0.5), at(0.25), at(0.75)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines = args.value(1, QStringLiteral("100000")).toInt();
    const int appends = args.value(2, QStringLiteral("200")).toInt();
    const int rounds = args.value(3, QStringLiteral("9")).toInt();
    if (lines < 1 || appends < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: record_append_bench [LINES [APPENDS [ROUNDS]]]\n");
        return 2;
    }

    QTemporaryDir longDay;
    QTemporaryDir freshDay;
    if (!prepareRecordDirs(longDay.path()) || !prepareRecordDirs(freshDay.path()))
        return 1;
    {
        QFile daily(recordDirs(longDay.path()).unupload + QLatin1Char('/') + QLatin1String(kDailyName));
        if (!daily.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < lines; ++i)
            daily.write(recordOf(longDay.path(), i).line.toLatin1() + '\n');
    }
    const QString freshFile = recordDirs(freshDay.path()).unupload + QLatin1Char('/') + QLatin1String(kDailyName);

    std::printf("# record append: %d appends a round, %d rounds, taking turns; the long file starts at %d lines\n",
                appends, rounds, lines);
    const struct
    {
        Way way;
        const char *name;
        int appends;
    } ways[] = {
        {Way::Provision, "record append as provisioning makes it (goal ratio <= 1.2)", appends},
        // Reading 100,000 lines per append: fewer appends, same figure per append.
        {Way::ReadingAppend, "record append that reads the file to refuse a duplicate", std::max(1, appends / 10)},
    };
    int next = lines;
    for (const auto &w : ways) {
        std::vector<double> longMs;
        std::vector<double> freshMs;
        for (int round = 0; round < rounds; ++round) {
            QFile::remove(freshFile);
            if (round % 2 == 0) {
                longMs.push_back(appendMs(longDay.path(), w.way, next, w.appends));
                freshMs.push_back(appendMs(freshDay.path(), w.way, next, w.appends));
            } else {
                freshMs.push_back(appendMs(freshDay.path(), w.way, next, w.appends));
                longMs.push_back(appendMs(longDay.path(), w.way, next, w.appends));
            }
            next += w.appends;
        }
        const Spread ours = spreadOf(longMs);
        const Spread peer = spreadOf(freshMs);
        std::printf("%s at %d lines vs a fresh file, ms per append | %.3f [%.3f-%.3f] | %.3f [%.3f-%.3f] | %.2f\n",
                    w.name, lines, ours.median, ours.low, ours.high, peer.median, peer.low, peer.high,
                    ours.median / peer.median);
    }
    return 0;
}
