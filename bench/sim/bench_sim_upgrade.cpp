// Runs N simulated upgrades of one program file at once (default 256 devices, 50 MB) through
// the Vantry C interface, unthrottled, and prints the wall time and the peak resident memory.
// The transfers stream the file, so the peak must stay far below N copies of it.
//   bench_sim_upgrade [devices] [megabytes]
#include "Vantry.h"

#include <minizip/zip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Guards g_ended and g_succeeded, which progress writes and main reads. g_done wakes main on each
// end.
std::mutex g_mutex;
std::condition_variable g_done;
int g_ended = 0;
int g_succeeded = 0;

// Called for each upgrade's progress. A non-negative position means the transfer is still running
// and is ignored. A negative position ends that upgrade: its handle is closed outside the lock,
// then the end is counted, and only SDK_UPGRADE_END_SUCCESS counts as a success.
void VANTRY_CALL progress(int32_t, int32_t handle, int32_t, int32_t position, void *)
{
    if (position >= 0)
        return;
    SdkCloseUpgradeHandle(handle);
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_ended;
    if (position == SDK_UPGRADE_END_SUCCESS)
        ++g_succeeded;
    g_done.notify_all();
}

// ru_maxrss is the peak resident set in KiB on Linux, kept over the whole process life, so a later
// call never reports less than an earlier one.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Builds an upgrade package whose InstallDesc burns rootfs.img for hardware BENCH-HW, the hardware
// every fleet device reports.
bool writeProgram(const std::string &path, long megabytes)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    const std::string desc =
        "{\n\t\"UpgradeCommand\" : [ { \"Command\" : \"Burn\", \"FileName\" : \"rootfs.img\" } ],\n"
        "\t\"Hardware\" : \"BENCH-HW\",\n\t\"SoftwareVersion\" : \"V9.BENCH\"\n}\n";
    zip_fileinfo info{};
    bool ok = zipOpenNewFileInZip64(zf, "InstallDesc", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK &&
              zipWriteInFileInZip(zf, desc.data(), static_cast<unsigned>(desc.size())) == ZIP_OK &&
              zipCloseFileInZip(zf) == ZIP_OK;
    // Stored, not deflated: the archive is as large as its payload.
    ok = ok && zipOpenNewFileInZip64(zf, "rootfs.img", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1) == ZIP_OK;
    std::vector<unsigned char> chunk(1 << 20);
    // A xorshift32 generator with a fixed seed gives the same bytes on every run. The entry is
    // stored, so its size matches the requested megabytes exactly.
    uint32_t x = 2463534242u;
    for (long i = 0; ok && i < megabytes; ++i) {
        for (unsigned char &c : chunk) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<unsigned char>(x);
        }
        ok = zipWriteInFileInZip(zf, chunk.data(), static_cast<unsigned>(chunk.size())) == ZIP_OK;
    }
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    // zipClose runs even after a failed write, so the file is always closed.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

} // namespace

int main(int argc, char **argv)
{
    const int devices = argc > 1 ? std::atoi(argv[1]) : 256;
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 50;
    // Addresses come from i: the third octet is i/200 and the fourth is i%200+1. For example,
    // i=450 gives 10.20.2.51. The MAC takes i>>8 and i&0xff, which for 450 gives 01:c2.
    if (devices < 1 || devices > 1000 || megabytes < 1) {
        std::fprintf(stderr, "usage: %s [devices 1..1000] [megabytes]\n", argv[0]);
        return 2;
    }

    char folderTemplate[] = "/tmp/vantry-bench-XXXXXX";
    const char *folder = mkdtemp(folderTemplate);
    if (!folder)
        return 1;
    const std::string program = std::string(folder) + "/program.bin";
    const std::string fleetPath = std::string(folder) + "/fleet.json";
    if (!writeProgram(program, megabytes)) {
        std::fprintf(stderr, "cannot write %s\n", program.c_str());
        return 1;
    }
    FILE *fleet = std::fopen(fleetPath.c_str(), "w");
    // With zero rate, flash and reboot, each device finishes at once, so the wall time measures
    // the engine itself.
    std::fprintf(fleet, "{\"searchDelayMs\": 0, \"devices\": [\n");
    for (int i = 0; i < devices; ++i) {
        std::fprintf(fleet,
                     "%s{\"ip\": \"10.20.%d.%d\", \"mac\": \"00:12:41:00:%02x:%02x\", \"hardware\": \"BENCH-HW\", "
                     "\"behaviour\": {\"bytesPerSecond\": 0, \"flashSeconds\": 0, \"rebootSeconds\": 0}}\n",
                     i ? "," : "", i / 200, i % 200 + 1, (i >> 8) & 0xff, i & 0xff);
    }
    std::fprintf(fleet, "]}\n");
    std::fclose(fleet);
    // Both variables must be set before SdkInit. VANTRY_STATE "-" keeps the devices' changes in
    // memory.
    setenv("VANTRY_FLEET", fleetPath.c_str(), 1);
    setenv("VANTRY_STATE", "-", 1);

    SdkInit(nullptr, nullptr);
    SdkSetConnectTime(10, 1);
    std::vector<int32_t> logins;
    unsigned char info[DEVICE_INFO_SIZE];
    for (int i = 0; i < devices; ++i) {
        char ip[32];
        // Must give the same address the fleet file wrote for device i.
        std::snprintf(ip, sizeof ip, "10.20.%d.%d", i / 200, i % 200 + 1);
        int32_t error = 0;
        const int32_t handle = SdkLogin(ip, 34567, "admin", "", info, 1, &error);
        if (handle <= 0) {
            std::fprintf(stderr, "login %s failed: %d\n", ip, error);
            return 1;
        }
        logins.push_back(handle);
    }
    // Taken after the logins, so the figure already includes the logged-in state before any
    // transfer.
    const long baseline = peakKiB();

    const auto start = std::chrono::steady_clock::now();
    int started = 0;
    for (int32_t login : logins)
        started += SdkUpgrade(login, program.c_str(), 0, &progress, nullptr) > 0 ? 1 : 0;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        // The predicate covers ends that arrive before the wait begins. If nothing started, it
        // returns at once.
        g_done.wait(lock, [started] { return g_ended == started; });
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = peakKiB();
    SdkCleanup();

    const double fileMiB = static_cast<double>(megabytes);
    std::printf("devices                 %d (started %d, succeeded %d)\n", devices, started, g_succeeded);
    std::printf("program                 %.0f MiB\n", fileMiB);
    std::printf("wall time               %.2f s (%.0f MiB/s over all transfers)\n", seconds,
                fileMiB * started / seconds);
    std::printf("peak memory             %.1f MiB (%.1f MiB before the transfers)\n", peak / 1024.0, baseline / 1024.0);
    std::printf("%d copies of the file   %.0f MiB; peak is %.2f %% of that\n", devices, fileMiB * devices,
                100.0 * (peak / 1024.0) / (fileMiB * devices));

    std::remove(program.c_str());
    std::remove(fleetPath.c_str());
    rmdir(folder);
    // Returns 0 only when every device's upgrade succeeded.
    return g_succeeded == devices ? 0 : 1;
}
