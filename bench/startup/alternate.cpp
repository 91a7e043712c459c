// Runs several commands in turn, round after round (A B C A B C ...), so a change of machine
// load touches each of them alike, and prints per command the median wall time, the spread
// (first and third quartiles), the median CPU time (user + system, children included) and the
// peak resident memory of any run (the figure /usr/bin/time -v reports).
//
// Usage: bench_alternate ROUNDS NAME -- COMMAND... [-- NAME -- COMMAND... ...]
//   e.g. bench_alternate 31 ours -- ./quillonctl --help -- peer -- ./bench_core_only
// Commands are started directly (no shell); standard output goes to /dev/null. A command that
// exits non-zero stops the measurement with exit code 1. One warm-up round is not counted.
// Output: one line per command, tab-separated:
//   name  wall_median_ms  wall_q1_ms  wall_q3_ms  cpu_median_ms  peak_rss_kib

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Subject
{
    std::string name;
    std::vector<char *> argv;
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    long peakRssKib = 0;
};

double msOf(const timeval &t)
{
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Runs one command to its end; false when it could not start or failed.
bool runOnce(Subject &s, bool record)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        execvp(s.argv[0], s.argv.data());
        std::perror(s.argv[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_alternate: %s failed (status %d)\n", s.name.c_str(), status);
        return false;
    }
    if (record) {
        s.wallMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        s.cpuMs.push_back(msOf(usage.ru_utime) + msOf(usage.ru_stime));
        s.peakRssKib = std::max(s.peakRssKib, usage.ru_maxrss);
    }
    return true;
}

// The value at a fraction of the sorted sample, interpolated between neighbours.
double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto low = static_cast<size_t>(at);
    const size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (at - static_cast<double>(low));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_alternate ROUNDS NAME -- COMMAND... [-- NAME -- COMMAND...]\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    std::vector<Subject> subjects;
    for (int i = 2; i < argc;) {
        Subject s;
        s.name = argv[i++];
        if (i >= argc || std::strcmp(argv[i], "--") != 0) {
            std::fprintf(stderr, "bench_alternate: '--' expected after %s\n", s.name.c_str());
            return 2;
        }
        ++i;
        while (i < argc && std::strcmp(argv[i], "--") != 0)
            s.argv.push_back(argv[i++]);
        if (i < argc)
            ++i; // the "--" before the next name
        if (s.argv.empty()) {
            std::fprintf(stderr, "bench_alternate: no command for %s\n", s.name.c_str());
            return 2;
        }
        s.argv.push_back(nullptr);
        subjects.push_back(std::move(s));
    }
    for (int round = 0; round <= rounds; ++round) {
        for (Subject &s : subjects) {
            if (!runOnce(s, round > 0))
                return 1;
        }
    }
    for (const Subject &s : subjects) {
        std::printf("%s\t%.2f\t%.2f\t%.2f\t%.2f\t%ld\n", s.name.c_str(), quantile(s.wallMs, 0.5),
                    quantile(s.wallMs, 0.25), quantile(s.wallMs, 0.75), quantile(s.cpuMs, 0.5), s.peakRssKib);
    }
    return 0;
}
