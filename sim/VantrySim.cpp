// Vantry, simulated: every SDK operation answered by an in-process LAN of devices described by
// a fleet file. Nothing here opens a socket; the "network" is the fleet plus the state file
// that remembers what the devices were told.
#include "Vantry.h"

#include "OemidCipher.h"
#include "SimFleet.h"
#include "SimPackage.h"
#include "SimState.h"
#include "VantrySimStats.h"
#include "platform/JsonRead.h"

#include <json/json.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vantry;
using Clock = std::chrono::steady_clock;

thread_local int32_t t_lastError = 0;
// Set on the library's own transfer threads, so that a cleanup called from a callback does
// not wait for itself.
thread_local bool t_transferThread = false;

constexpr std::size_t kTransferChunk = 64 * 1024;
constexpr int kFlashSteps = 20;
constexpr auto kCleanupWait = std::chrono::seconds(3);

int32_t fail(int32_t code)
{
    t_lastError = code;
    return code;
}

void sleepMs(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void putLe32(unsigned char *p, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Copies text into a zeroed slot, leaving room for the terminator.
void putText(unsigned char *p, std::size_t slot, const std::string &text)
{
    std::memcpy(p, text.data(), std::min(text.size(), slot - 1));
}

std::string exeDir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string dir(path);
    const std::size_t slash = dir.rfind('/');
    return slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
}

bool fileExists(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The serial number a device keys its OEMID cipher with: its cloud ID, or for a device
// without one the ID the program derives from its MAC (MAC + 5 as 12 hex digits, MD5,
// bytes 4..11 in hex).
std::string deviceSerial(const Device &d)
{
    if (!d.cloudId.empty())
        return d.cloudId;
    std::string hex;
    for (char c : d.mac) {
        if (c != ':')
            hex += c;
    }
    const unsigned long long mac = std::strtoull(hex.c_str(), nullptr, 16) + 5;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%012llx", mac);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(text, static_cast<std::size_t>(length), digest, &digestLength, EVP_md5(), nullptr) != 1 ||
        digestLength < 12)
        return {};
    std::string serial;
    char byte[3];
    for (int i = 4; i < 12; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        serial += byte;
    }
    return serial;
}

std::string compactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool parseJson(const char *text, std::size_t length, Json::Value &out)
{
    // Senders include the final line feed and sometimes the terminator in the length.
    while (length > 0 && text[length - 1] == '\0')
        --length;
    return quillon::json::parse(text, text + length, out, nullptr, quillon::json::Dialect::Strict) && out.isObject();
}

struct Transfer
{
    int32_t handle = 0;
    int32_t login = 0;
    std::size_t device = 0;
    uint64_t generation = 0;
    std::string path;
    FILE *file = nullptr;
    int64_t size = 0;
    SdkUpgradeCallback callback = nullptr;
    void *user = nullptr;
    std::string hardware;
    LogoArea logoArea;
    Behaviour behaviour;
    std::optional<Clock::time_point> leavesAt; // the device is unplugged then, mid-transfer or not

    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    bool counted = true; // in Lan::activeTransfers until its end code (or its cancel)
    bool sending = true; // in Lan::activeSends until its last byte is sent (or it ends)

    bool isCancelled()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }
    void cancel()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
    }
    // False when cancelled before the deadline.
    bool sleepUntil(Clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_until(lock, deadline, [this] { return cancelled; });
    }
};

struct Session
{
    std::size_t device = 0;
};

class Lan
{
public:
    std::mutex mutex;
    int initCount = 0;
    int64_t connectWaitMs = 3000;
    uint64_t generation = 0;
    Fleet fleet;                               // as the fleet file describes it
    std::vector<Device> devices;               // the fleet with the remembered state applied
    std::vector<Clock::time_point> backOnline; // a rebooting device answers again from then on
    std::vector<bool> gone;                    // away for good after its upgrade (staysAway)
    // Logins and transfers each device has seen, for faults on the first attempts only (and
    // VantrySimLogins).
    std::vector<int> loginAttempts;
    std::vector<int> upgradeAttempts;
    Clock::time_point loadedAt{}; // devices appear and leave counted from here
    StateFile state;
    uint64_t appliedGeneration = 0; // the state generation `devices` was built from
    bool fleetOk = true;
    std::map<int32_t, Session> sessions;
    std::map<int32_t, std::shared_ptr<Transfer>> transfers;
    int32_t nextLogin = 1;
    int32_t nextUpgrade = 1;
    int runningTransfers = 0;
    std::condition_variable transfersDone;
    // Transfers between SdkUpgrade and their end code, and the most there were at once.
    int activeTransfers = 0;
    int peakTransfers = 0;
    // Transfers between SdkUpgrade and their last byte sent (the link is busy), and the most
    // there were at once.
    int activeSends = 0;
    int peakSends = 0;
    // The shared link: when it is free for the next chunk (fleet linkBytesPerSecond).
    Clock::time_point linkFree{};

    void load();
    // Picks up changes another process made; false while the LAN is unusable.
    bool refresh();
    bool online(std::size_t i) const;
    std::optional<Clock::time_point> leavesAt(std::size_t i) const;
    const Device *sessionDevice(int32_t login, std::size_t *index = nullptr) const;
    void remember(std::size_t i, const char *member, const Json::Value &value);
};

std::chrono::nanoseconds seconds(double s)
{
    return std::chrono::nanoseconds(static_cast<int64_t>(s * 1e9));
}

// Whether this attempt (the count-th, from 0) shows the device's fault.
bool faultApplies(const Behaviour &b, int count)
{
    return b.faultTimes == 0 || count < b.faultTimes;
}

bool Lan::online(std::size_t i) const
{
    const Behaviour &b = devices[i].behaviour;
    const Clock::time_point now = Clock::now();
    if (b.offline || gone[i] || now < backOnline[i] || now < loadedAt + seconds(b.appearsAfterSeconds))
        return false;
    const std::optional<Clock::time_point> leaving = leavesAt(i);
    return !leaving || now < *leaving;
}

std::optional<Clock::time_point> Lan::leavesAt(std::size_t i) const
{
    const Behaviour &b = devices[i].behaviour;
    if (!b.leavesAfterSeconds)
        return std::nullopt;
    return loadedAt + seconds(*b.leavesAfterSeconds);
}

Lan &lan()
{
    // Never destroyed: transfer threads may still be finishing when the process exits.
    static Lan *instance = new Lan;
    return *instance;
}

void Lan::load()
{
    ++generation;
    fleet = Fleet{};
    devices.clear();
    backOnline.clear();
    sessions.clear();
    fleetOk = true;

    std::string text;
    std::string fleetPath;
    std::string statePath;
    std::string error;
    const char *fleetEnv = std::getenv("VANTRY_FLEET");
    const bool demo = fleetEnv && std::string(fleetEnv) == ":demo";
    if (demo) {
        // Asked for by name, e.g. by tests that must not pick up a fleet.json lying about.
    } else if (fleetEnv && *fleetEnv) {
        fleetPath = fleetEnv;
    } else if (fileExists(exeDir() + "/fleet.json")) {
        fleetPath = exeDir() + "/fleet.json";
    }
    if (!fleetPath.empty()) {
        fleetOk = readRegularFile(fleetPath, kMaxFileSize, text, error) && parseFleet(text, fleet, error);
        const std::size_t dot = fleetPath.rfind(".json");
        statePath = (dot != std::string::npos && dot + 5 == fleetPath.size() ? fleetPath.substr(0, dot) : fleetPath) +
                    ".state.json";
    } else {
        fleetPath = "(built-in demo fleet)";
        fleetOk = parseFleet(demoFleetJson(), fleet, error);
        statePath = exeDir() + "/vantry-demo.state.json";
    }
    if (!fleetOk) {
        std::fprintf(stderr, "Vantry: fleet file %s: %s; the simulated LAN is empty\n", fleetPath.c_str(),
                     error.c_str());
        fleet = Fleet{};
    }
    const char *stateEnv = std::getenv("VANTRY_STATE");
    if (stateEnv && *stateEnv)
        statePath = std::string(stateEnv) == "-" ? std::string() : std::string(stateEnv);
    state.reset(statePath);
    backOnline.assign(fleet.devices.size(), Clock::time_point{});
    gone.assign(fleet.devices.size(), false);
    loginAttempts.assign(fleet.devices.size(), 0);
    upgradeAttempts.assign(fleet.devices.size(), 0);
    loadedAt = Clock::now();
    refresh();
}

bool Lan::refresh()
{
    if (!state.refresh()) {
        devices.clear();
        sessions.clear();
        appliedGeneration = 0;
        return false;
    }
    // Built again only when the state was loaded anew: every call of a site of thousands of
    // devices must not copy the whole fleet.
    if (appliedGeneration != state.generation()) {
        devices = fleet.devices;
        for (Device &d : devices)
            state.apply(d);
        appliedGeneration = state.generation();
    }
    return fleetOk;
}

const Device *Lan::sessionDevice(int32_t login, std::size_t *index) const
{
    const auto it = sessions.find(login);
    if (it == sessions.end() || it->second.device >= devices.size())
        return nullptr;
    if (index)
        *index = it->second.device;
    return &devices[it->second.device];
}

void Lan::remember(std::size_t i, const char *member, const Json::Value &value)
{
    state.set(devices[i].mac, member, value);
    // The in-memory view follows at once even if the file could not be written.
    devices[i] = fleet.devices[i];
    state.apply(devices[i]);
}

// The eight port and capacity values of the search record and the network block: HTTP, TCP
// (login), SSL, UDP, connections, monitor mode, bit rate, transfer plan.
void putPortValues(const Device &d, unsigned char *at)
{
    const int32_t values[8] = {80, d.port, 8443, d.port + 1, 10, 1, 0, 0};
    for (int i = 0; i < 8; ++i)
        putLe32(at + 4 * i, values[i]);
}

void fillSearchRecord(const Device &d, unsigned char *r)
{
    std::memset(r, 0, SDK_SEARCH_RECORD_SIZE);
    putText(r + SEARCH_OFF_HOSTNAME, SEARCH_LEN_HOSTNAME, d.hostName);
    std::memcpy(r + SEARCH_OFF_IP, d.ip, 4);
    std::memcpy(r + SEARCH_OFF_MASK, d.mask, 4);
    std::memcpy(r + SEARCH_OFF_GATEWAY, d.gateway, 4);
    putPortValues(d, r + SEARCH_OFF_VALUES);
    r[SEARCH_OFF_FLAG] = 0;
    putText(r + SEARCH_OFF_MAC, SEARCH_LEN_MAC, d.mac);
    putText(r + SEARCH_OFF_CLOUD_ID, SEARCH_LEN_CLOUD_ID, d.cloudId);
    putLe32(r + SEARCH_OFF_DEV_TYPE, d.type);
    putText(r + SEARCH_OFF_VERSION, SEARCH_LEN_VERSION, d.softwareVersion);
    putLe32(r + SEARCH_OFF_BUILD_YEAR, d.buildDate.year);
    putLe32(r + SEARCH_OFF_BUILD_MONTH, d.buildDate.month);
    putLe32(r + SEARCH_OFF_BUILD_DAY, d.buildDate.day);
}

void fillNetBlock(const Device &d, unsigned char *b)
{
    std::memset(b, 0, NET_BLOCK_READ_SIZE);
    putText(b + NET_OFF_HOSTNAME, 64, d.hostName);
    std::memcpy(b + NET_OFF_IP, d.ip, 4);
    std::memcpy(b + NET_OFF_MASK, d.mask, 4);
    std::memcpy(b + NET_OFF_GATEWAY, d.gateway, 4);
    putPortValues(d, b + NET_OFF_VALUES);
    b[NET_OFF_FLAG] = 0;
    putText(b + NET_OFF_MAC, NET_LEN_MAC, d.mac);
}

void fillDeviceInfo(const Device &d, unsigned char *info)
{
    std::memset(info, 0, DEVICE_INFO_SIZE);
    putText(info + DEVINFO_OFF_SOFTWARE_VERSION, DEVINFO_LEN_SOFTWARE_VERSION, d.softwareVersion);
    putText(info + DEVINFO_OFF_HARDWARE_VERSION, DEVINFO_LEN_HARDWARE_VERSION, d.hardwareVersion);
    putLe32(info + DEVINFO_OFF_BUILD_YEAR, d.buildDate.year);
    putLe32(info + DEVINFO_OFF_BUILD_MONTH, d.buildDate.month);
    putLe32(info + DEVINFO_OFF_BUILD_DAY, d.buildDate.day);
    putText(info + DEVINFO_OFF_CLOUD_ID, DEVINFO_LEN_CLOUD_ID, deviceSerial(d));
    putLe32(info + DEVINFO_OFF_DEV_TYPE, d.type);
    putText(info + DEVINFO_OFF_HARDWARE, DEVINFO_LEN_HARDWARE, d.hardware);
}

void fillUpgradeInfo(const Device &d, unsigned char *r)
{
    std::memset(r, 0, UPGRADE_INFO_SIZE);
    putText(r + UPINFO_OFF_TEXT, UPINFO_LEN_TEXT, d.softwareVersion);
    putText(r + UPINFO_OFF_HARDWARE, UPINFO_LEN_TEXT, d.hardware);
    putText(r + UPINFO_OFF_VENDOR, UPINFO_LEN_TEXT, d.vendor);
    putLe32(r + UPINFO_OFF_LOGO_START, static_cast<int32_t>(d.logoStart));
    putLe32(r + UPINFO_OFF_LOGO_END, static_cast<int32_t>(d.logoEnd));
    putText(r + UPINFO_OFF_FS_TYPE, UPINFO_LEN_TEXT, d.fsType);
}

std::string sessionId(int32_t login)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(login));
    return text;
}

// A device's answer to a JSON configuration read; false (with code) when it has none.
bool jsonConfigReply(const Device &d, const std::string &name, int32_t login, std::string &reply, int32_t &code)
{
    Json::Value root(Json::objectValue);
    root["Name"] = name;
    root["SessionID"] = sessionId(login);
    if (name == "ProducerInfo") {
        if (d.oemidState == OemidState::NoConfig) {
            code = SDK_ERR_NO_CONFIG;
            return false;
        }
        if (d.oemidState == OemidState::Value) {
            root["Ret"] = 100;
            root["ProducerInfo"]["OEMID"] = d.oemid;
        } else {
            root["Ret"] = 109;
        }
    } else if (name == "Custom.ShowH265X") {
        root["Ret"] = 100;
        root["Custom.ShowH265X"]["ShowH265X"] = d.h265x;
    } else {
        code = SDK_ERR_NO_CONFIG;
        return false;
    }
    reply = compactJson(root) + "\n";
    return true;
}

// Decrypts a ProducerInfo write the way a device does. False when the document is not what
// the device expects: no Base64 "Data", a length that is no whole number of blocks, or a
// plain text that is not a JSON object with a text "OEMID".
bool decryptProducerInfo(const Device &d, const Json::Value &doc, std::string &oemid)
{
    if (!doc["Data"].isString())
        return false;
    std::string cipherText;
    if (!quillon::cipher::base64Decode(doc["Data"].asString(), cipherText) || cipherText.empty() ||
        cipherText.size() % 8 != 0 || cipherText.size() > 2048)
        return false;
    unsigned char key[8];
    quillon::cipher::makeDeviceKey(deviceSerial(d), key);
    std::vector<unsigned char> plain(cipherText.size());
    if (!quillon::cipher::desDecrypt(plain.data(), reinterpret_cast<const unsigned char *>(cipherText.data()),
                                     cipherText.size(), key, sizeof key))
        return false;
    std::size_t length = plain.size();
    while (length > 0 && plain[length - 1] == 0)
        --length;
    Json::Value inner;
    if (!parseJson(reinterpret_cast<const char *>(plain.data()), length, inner) || !inner["OEMID"].isString())
        return false;
    oemid = inner["OEMID"].asString();
    return true;
}

// Handles a JSON configuration write; returns 1 or a negative code.
int32_t jsonConfigWrite(int32_t login, const char *name, const char *text, uint32_t length, std::string *answer)
{
    if (!name || !text)
        return fail(SDK_ERR_ILLEGAL_PARAM);
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    if (L.initCount == 0)
        return fail(SDK_ERR_SDK_NOT_INIT);
    L.refresh();
    std::size_t i = 0;
    const Device *d = L.sessionDevice(login, &i);
    if (!d)
        return fail(SDK_ERR_INVALID_HANDLE);
    const std::string config(name);
    Json::Value doc;
    const bool parsed = parseJson(text, length, doc);
    int32_t ret = 100;
    if (config == "ProducerInfo") {
        if (d->oemidState == OemidState::NoConfig)
            return fail(SDK_ERR_NO_CONFIG);
        std::string oemid;
        if (!parsed || !decryptProducerInfo(*d, doc, oemid))
            return fail(SDK_ERR_ILLEGAL_PARAM);
        L.remember(i, "oemid", oemid);
    } else if (config == "Custom.ShowH265X") {
        // Taken bare ({"ShowH265X":false}) or wrapped in the configuration's name.
        const Json::Value &body = parsed && doc["Custom.ShowH265X"].isObject() ? doc["Custom.ShowH265X"] : doc;
        if (!parsed || !body["ShowH265X"].isBool())
            return fail(SDK_ERR_ILLEGAL_PARAM);
        L.remember(i, "h265x", body["ShowH265X"].asBool());
    } else {
        return fail(SDK_ERR_NO_CONFIG);
    }
    if (answer) {
        Json::Value root(Json::objectValue);
        root["Name"] = config;
        root["Ret"] = ret;
        root["SessionID"] = sessionId(login);
        *answer = compactJson(root) + "\n";
    }
    return 1;
}

// The transfer no longer counts as running at once with others (before its end code is
// reported, so a program that starts the next transfer on it never sees one too many).
void uncountTransfer(Transfer &x)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    if (x.counted) {
        x.counted = false;
        --L.activeTransfers;
    }
}

// The transfer's send has ended: counted before the program hears of it, so a program that
// starts the next send on that report never sees one too many.
void uncountSend(Transfer &x)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    if (x.sending) {
        x.sending = false;
        --L.activeSends;
    }
}

// When the shared link has carried `bytes` more after what it carries already; the epoch
// when there is no shared link.
Clock::time_point linkDue(std::size_t bytes)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    if (L.fleet.linkBytesPerSecond <= 0)
        return {};
    const Clock::time_point from = std::max(Clock::now(), L.linkFree);
    L.linkFree = from + std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(bytes) * 1e9 /
                                                                      static_cast<double>(L.fleet.linkBytesPerSecond)));
    return L.linkFree;
}

void finishTransfer(Transfer &x)
{
    uncountSend(x);
    uncountTransfer(x);
    Lan &L = lan();
    {
        std::lock_guard<std::mutex> lock(L.mutex);
        --L.runningTransfers;
    }
    L.transfersDone.notify_all();
}

void runTransfer(std::shared_ptr<Transfer> t)
{
    t_transferThread = true;
    Transfer &x = *t;
    // No lock is held while calling back: the program's callback may call into the library.
    auto report = [&x](int32_t total, int32_t position) {
        if (!x.isCancelled() && x.callback)
            x.callback(x.login, x.handle, total, position, x.user);
    };
    const auto total = static_cast<int32_t>(x.size);

    // Sending: the file is read from disk as it goes, one chunk at a time.
    std::vector<unsigned char> chunk(kTransferChunk);
    int64_t sent = 0;
    int lastPercent = -1;
    bool sendOk = true;
    bool cut = false; // by the network: the device left, or its link drops at a set share
    const Clock::time_point start = Clock::now();
    if (x.size > 0)
        report(total, 0);
    while (sent < x.size) {
        const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(x.size - sent, kTransferChunk));
        const std::size_t got = std::fread(chunk.data(), 1, want, x.file);
        if (got == 0) {
            sendOk = false; // the file shrank under us
            break;
        }
        sent += static_cast<int64_t>(got);
        Clock::time_point due = linkDue(got);
        if (x.behaviour.bytesPerSecond > 0) {
            due = std::max(
                due, start + std::chrono::nanoseconds(static_cast<int64_t>(
                                 static_cast<double>(sent) * 1e9 / static_cast<double>(x.behaviour.bytesPerSecond))));
        }
        if (due > Clock::now() && !x.sleepUntil(due))
            break;
        const int percent = static_cast<int>(sent * 100 / x.size);
        if ((x.behaviour.cutAtPercent && percent >= *x.behaviour.cutAtPercent) ||
            (x.leavesAt && Clock::now() >= *x.leavesAt)) {
            cut = true;
            break;
        }
        if (sent == x.size)
            uncountSend(x);
        if (percent != lastPercent || sent == x.size) {
            lastPercent = percent;
            report(total, static_cast<int32_t>(sent));
        }
    }
    std::fclose(x.file);
    x.file = nullptr;
    uncountSend(x);
    if (x.isCancelled()) {
        finishTransfer(x);
        return;
    }

    int32_t end = cut ? int32_t{SDK_ERR_TIMEOUT} : int32_t{SDK_UPGRADE_END_FAILURE};
    PackageCheck check;
    if (sendOk && !cut) {
        check = checkPackage(x.path, x.hardware, x.logoArea);
        end = check.code != 0 ? check.code : x.behaviour.upgradeEnd;
    }

    if (sendOk && !cut && check.code == 0) {
        // Flashing: the device's own 0..100 figure; a failing device stops at its percentage.
        const bool failing = end != SDK_UPGRADE_END_SUCCESS;
        const auto step = std::chrono::nanoseconds(static_cast<int64_t>(x.behaviour.flashSeconds * 1e9 / kFlashSteps));
        Clock::time_point due = Clock::now();
        for (int i = 0; i <= kFlashSteps; ++i) {
            const int percent = i * 100 / kFlashSteps;
            if (failing && percent >= x.behaviour.failAtPercent)
                break;
            report(SDK_UPGRADE_DEVICE_PROGRESS, percent);
            if (i < kFlashSteps) {
                due += step;
                if (!x.sleepUntil(due))
                    break;
            }
        }
        if (x.isCancelled()) {
            finishTransfer(x);
            return;
        }
        if (!failing) {
            // The device reboots into the new program: its sessions end and it is away for a while.
            Lan &L = lan();
            std::lock_guard<std::mutex> lock(L.mutex);
            if (L.generation == x.generation && x.device < L.devices.size()) {
                L.refresh();
                L.backOnline[x.device] = Clock::now() + seconds(x.behaviour.rebootSeconds);
                L.gone[x.device] = x.behaviour.staysAway;
                for (auto it = L.sessions.begin(); it != L.sessions.end();) {
                    if (it->second.device == x.device)
                        it = L.sessions.erase(it);
                    else
                        ++it;
                }
                if (x.device < L.devices.size() && !x.behaviour.rollsBack) {
                    if (!check.softwareVersion.empty())
                        L.remember(x.device, "softwareVersion", check.softwareVersion);
                    if (check.buildDate)
                        L.remember(x.device, "buildDate", formatBuildDate(*check.buildDate));
                }
                if (x.device < L.devices.size() && x.behaviour.comesBackAt)
                    L.remember(x.device, "ip", *x.behaviour.comesBackAt);
            }
        }
    }
    uncountTransfer(x);
    report(total, end);
    finishTransfer(x);
}

} // namespace

extern "C" {

int SdkInit(SdkDisconnectCallback, void *)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    // The fleet is (re)read when the library comes into use, so a process can switch fleets
    // between a final cleanup and the next initialisation.
    if (L.initCount++ == 0)
        L.load();
    return 1;
}

int SdkSetConnectTime(int32_t nWaitTime, int32_t nTryTimes)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    L.connectWaitMs = int64_t{std::max(nWaitTime, 0)} * std::max(nTryTimes, 1);
    return 1;
}

int SdkCleanup(void)
{
    Lan &L = lan();
    std::unique_lock<std::mutex> lock(L.mutex);
    if (L.initCount == 0 || --L.initCount > 0)
        return 1;
    L.sessions.clear();
    for (auto &entry : L.transfers)
        entry.second->cancel();
    L.transfers.clear();
    // Cancelled transfers stop at their next chunk or step; a callback blocked in the
    // program must not hang the cleanup, so the wait is bounded.
    if (!t_transferThread)
        L.transfersDone.wait_for(lock, kCleanupWait, [&L] { return L.runningTransfers == 0; });
    return 1;
}

int SdkSearchDevice(char *pBuf, int32_t nBufLen, int32_t *pRetLen, int32_t nSearchTime)
{
    if (pRetLen)
        *pRetLen = 0;
    if (!pBuf || !pRetLen || nBufLen < 0) {
        fail(SDK_ERR_ILLEGAL_PARAM);
        return 0;
    }
    Lan &L = lan();
    int64_t delay = 0;
    {
        std::lock_guard<std::mutex> lock(L.mutex);
        if (L.initCount == 0) {
            fail(SDK_ERR_SDK_NOT_INIT);
            return 0;
        }
        delay = std::min<int64_t>(L.fleet.searchDelayMs, std::max(nSearchTime, 0));
    }
    // The answers trickle in while the search waits; never longer than the caller allows.
    sleepMs(delay);

    std::vector<Device> answering;
    {
        std::lock_guard<std::mutex> lock(L.mutex);
        if (L.initCount == 0) {
            fail(SDK_ERR_SDK_NOT_INIT);
            return 0;
        }
        if (L.refresh()) {
            for (std::size_t i = 0; i < L.devices.size(); ++i) {
                if (!L.online(i))
                    continue;
                answering.push_back(L.devices[i]);
                if (L.devices[i].behaviour.answersTwice)
                    answering.push_back(L.devices[i]);
            }
        }
    }
    const std::size_t room = static_cast<std::size_t>(nBufLen) / SDK_SEARCH_RECORD_SIZE;
    const std::size_t count = std::min(room, answering.size());
    for (std::size_t i = 0; i < count; ++i)
        fillSearchRecord(answering[i], reinterpret_cast<unsigned char *>(pBuf) + i * SDK_SEARCH_RECORD_SIZE);
    *pRetLen = static_cast<int32_t>(count * SDK_SEARCH_RECORD_SIZE);
    return 1;
}

int32_t SdkLogin(const char *sDVRIP, uint16_t wDVRPort, const char *sUserName, const char *sPassword,
                 unsigned char *lpDeviceInfo, int32_t, int32_t *pError)
{
    auto refuse = [pError](int32_t code) {
        if (pError)
            *pError = code;
        t_lastError = code;
        return 0;
    };
    if (!sDVRIP || !sUserName)
        return refuse(SDK_ERR_ILLEGAL_PARAM);
    const std::string user(sUserName);
    const std::string password(sPassword ? sPassword : "");
    uint8_t ip[4];
    const bool validIp = parseAddress(sDVRIP, ip);

    Lan &L = lan();
    std::unique_lock<std::mutex> lock(L.mutex);
    if (L.initCount == 0)
        return refuse(SDK_ERR_SDK_NOT_INIT);
    L.refresh();
    std::size_t found = L.devices.size();
    bool addressAnswers = false;
    if (validIp) {
        // Several devices may share a factory address; the first in the fleet answers.
        for (std::size_t i = 0; i < L.devices.size() && found == L.devices.size(); ++i) {
            // The address first: online() reads the clock, and a site has thousands of devices.
            if (std::memcmp(L.devices[i].ip, ip, 4) != 0 || !L.online(i))
                continue;
            addressAnswers = true;
            if (L.devices[i].port == wDVRPort)
                found = i;
        }
    }
    if (!addressAnswers) {
        // Nobody there: the connect attempt runs into its time limit.
        const int64_t wait = L.connectWaitMs;
        lock.unlock();
        sleepMs(wait);
        return refuse(SDK_ERR_DEVICE_NOT_FOUND);
    }
    if (found == L.devices.size())
        return refuse(SDK_ERR_NETWORK); // the address answers, the port refuses
    const Device &d = L.devices[found];
    const int attempt = L.loginAttempts[found]++;
    if (d.behaviour.loginError && faultApplies(d.behaviour, attempt))
        return refuse(*d.behaviour.loginError);
    const auto listed = [&user](const std::vector<std::string> &names) {
        return std::find(names.begin(), names.end(), user) != names.end();
    };
    if (listed(d.blacklistedUsers))
        return refuse(SDK_ERR_USER_BLACKLISTED);
    if (listed(d.lockedUsers))
        return refuse(SDK_ERR_USER_LOCKED);
    const auto account = d.users.find(user);
    if (account == d.users.end())
        return refuse(SDK_ERR_NO_USER);
    if (account->second != password)
        return refuse(SDK_ERR_PASSWORD);

    const int32_t handle = L.nextLogin;
    L.nextLogin = L.nextLogin == INT32_MAX ? 1 : L.nextLogin + 1;
    L.sessions[handle] = Session{found};
    if (lpDeviceInfo)
        fillDeviceInfo(d, lpDeviceInfo);
    if (pError)
        *pError = 0;
    return handle;
}

int SdkLogout(int32_t lLoginID)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    if (L.sessions.erase(lLoginID) == 0)
        return fail(SDK_ERR_INVALID_HANDLE);
    return 1;
}

int32_t SdkGetLastError(void)
{
    return t_lastError;
}

int32_t SdkGetDevConfig(int32_t lLoginID, uint32_t dwCommand, int32_t, char *lpOutBuffer, uint32_t dwOutBufferSize,
                        uint32_t *lpBytesReturned, int32_t)
{
    if (lpBytesReturned)
        *lpBytesReturned = 0;
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    if (L.initCount == 0)
        return fail(SDK_ERR_SDK_NOT_INIT);
    L.refresh();
    const Device *d = L.sessionDevice(lLoginID);
    if (!d)
        return fail(SDK_ERR_INVALID_HANDLE);
    uint32_t size = 0;
    switch (dwCommand) {
    case SDK_CMD_NET_COMMON:
        size = NET_BLOCK_READ_SIZE;
        break;
    case SDK_CMD_UPGRADE_INFO:
        size = UPGRADE_INFO_SIZE;
        break;
    case SDK_CMD_APP_LINK:
        size = APP_LINK_INFO_SIZE;
        break;
    default:
        return fail(SDK_ERR_ILLEGAL_PARAM);
    }
    if (!lpOutBuffer || dwOutBufferSize < size)
        return fail(SDK_ERR_ILLEGAL_PARAM);
    if (dwCommand == SDK_CMD_UPGRADE_INFO && d->behaviour.upgradeInfoError)
        return fail(*d->behaviour.upgradeInfoError);
    if (dwCommand == SDK_CMD_APP_LINK && d->behaviour.appLinkError)
        return fail(*d->behaviour.appLinkError);
    auto *out = reinterpret_cast<unsigned char *>(lpOutBuffer);
    if (dwCommand == SDK_CMD_NET_COMMON) {
        fillNetBlock(*d, out);
    } else if (dwCommand == SDK_CMD_UPGRADE_INFO) {
        fillUpgradeInfo(*d, out);
    } else {
        std::memset(out, 0, APP_LINK_INFO_SIZE);
        out[APPLINK_OFF_IOS] = d->appLinkIos;
    }
    if (lpBytesReturned)
        *lpBytesReturned = size;
    return 1;
}

int32_t SdkSetDevConfig(int32_t lLoginID, uint32_t dwCommand, int32_t, const char *lpInBuffer, uint32_t dwInBufferSize,
                        int32_t)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    if (L.initCount == 0)
        return fail(SDK_ERR_SDK_NOT_INIT);
    L.refresh();
    std::size_t i = 0;
    const Device *d = L.sessionDevice(lLoginID, &i);
    if (!d)
        return fail(SDK_ERR_INVALID_HANDLE);
    if (dwCommand != SDK_CMD_CONFIG_IMPORT || !lpInBuffer || dwInBufferSize == 0)
        return fail(SDK_ERR_ILLEGAL_PARAM);
    const int32_t result = d->behaviour.configImport;
    if (result >= 0 || result == SDK_ERR_NEED_REBOOT) {
        Json::Value imported(Json::objectValue);
        imported["size"] = dwInBufferSize;
        imported["crc32"] = static_cast<Json::UInt>(
            crc32(0, reinterpret_cast<const Bytef *>(lpInBuffer), static_cast<uInt>(dwInBufferSize)));
        L.remember(i, "configImport", imported);
    }
    if (result < 0)
        fail(result);
    return result;
}

int32_t SdkSetConfigOverNet(uint32_t dwCommand, int32_t nMode, char *lpInBuffer, uint32_t dwInBufferSize,
                            int32_t nWaitTime)
{
    if (dwCommand != SDK_CMD_NET_COMMON || (nMode != SDK_OVERNET_MODE_SET && nMode != SDK_OVERNET_MODE_RESTORE) ||
        !lpInBuffer || dwInBufferSize < NET_BLOCK_SIZE)
        return fail(SDK_ERR_ILLEGAL_PARAM);
    const auto *block = reinterpret_cast<const unsigned char *>(lpInBuffer);
    const std::string mac(reinterpret_cast<const char *>(block + NET_OFF_MAC),
                          strnlen(reinterpret_cast<const char *>(block + NET_OFF_MAC), NET_LEN_MAC));
    uint8_t newIp[4];
    std::memcpy(newIp, block + NET_OFF_IP, 4);

    Lan &L = lan();
    std::unique_lock<std::mutex> lock(L.mutex);
    if (L.initCount == 0)
        return fail(SDK_ERR_SDK_NOT_INIT);
    const int64_t timeoutWait = std::min<int64_t>(L.connectWaitMs, std::max(nWaitTime, 0));
    std::size_t found = L.devices.size();
    if (L.refresh() && !mac.empty()) {
        for (std::size_t i = 0; i < L.devices.size(); ++i) {
            if (L.online(i) && macKey(L.devices[i].mac) == macKey(mac)) {
                found = i;
                break;
            }
        }
    }
    if (found == L.devices.size()) {
        // No device answers to that MAC; report it as such rather than as a time-out, which
        // callers take as done.
        lock.unlock();
        sleepMs(timeoutWait);
        return fail(SDK_ERR_DEVICE_NOT_FOUND);
    }
    const int32_t result = L.devices[found].behaviour.ipChange;
    // Done, or done with the answer lost (the device moved before it replied).
    if (result == 0 || result == 1 || result == SDK_ERR_TIMEOUT)
        L.remember(found, "ip", formatAddress(newIp));
    if (result == SDK_ERR_TIMEOUT) {
        lock.unlock();
        sleepMs(timeoutWait);
    }
    if (result < 0)
        fail(result);
    return result;
}

int32_t SdkUpgrade(int32_t lLoginID, const char *sFileName, int32_t, SdkUpgradeCallback cbUpgrade, void *pUser)
{
    if (!sFileName) {
        fail(SDK_ERR_ILLEGAL_PARAM);
        return 0;
    }
    auto t = std::make_shared<Transfer>();
    Lan &L = lan();
    {
        std::lock_guard<std::mutex> lock(L.mutex);
        if (L.initCount == 0) {
            fail(SDK_ERR_SDK_NOT_INIT);
            return 0;
        }
        std::size_t i = 0;
        const Device *d = L.sessionDevice(lLoginID, &i);
        if (!d) {
            fail(SDK_ERR_INVALID_HANDLE);
            return 0;
        }
        t->device = i;
        t->hardware = d->hardware;
        t->logoArea = deviceLogoArea(*d);
        t->behaviour = d->behaviour;
        if (!faultApplies(d->behaviour, L.upgradeAttempts[i]++)) {
            t->behaviour.upgradeEnd = SDK_UPGRADE_END_SUCCESS;
            t->behaviour.cutAtPercent.reset();
        }
        t->leavesAt = L.leavesAt(i);
        t->generation = L.generation;
    }
    t->file = std::fopen(sFileName, "rbe");
    struct stat st
    {
    };
    if (!t->file || ::fstat(fileno(t->file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        if (t->file)
            std::fclose(t->file);
        fail(SDK_ERR_ILLEGAL_PARAM);
        return 0;
    }
    t->path = sFileName;
    t->size = st.st_size;
    t->login = lLoginID;
    t->callback = cbUpgrade;
    t->user = pUser;
    {
        std::lock_guard<std::mutex> lock(L.mutex);
        t->handle = L.nextUpgrade;
        L.nextUpgrade = L.nextUpgrade == INT32_MAX ? 1 : L.nextUpgrade + 1;
        L.transfers[t->handle] = t;
        ++L.runningTransfers;
        L.peakTransfers = std::max(L.peakTransfers, ++L.activeTransfers);
        L.peakSends = std::max(L.peakSends, ++L.activeSends);
    }
    const int32_t handle = t->handle;
    try {
        std::thread(runTransfer, t).detach();
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> lock(L.mutex);
        L.transfers.erase(handle);
        --L.runningTransfers;
        --L.activeTransfers;
        --L.activeSends;
        std::fclose(t->file);
        fail(SDK_ERR_UPGRADE_NO_MEMORY);
        return 0;
    }
    return handle;
}

int VantrySimTransferPeak(int reset)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    const int peak = L.peakTransfers;
    if (reset)
        L.peakTransfers = L.activeTransfers;
    return peak;
}

int VantrySimSendPeak(int reset)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    const int peak = L.peakSends;
    if (reset)
        L.peakSends = L.activeSends;
    return peak;
}

int VantrySimOpenSessions(void)
{
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    return static_cast<int>(L.sessions.size());
}

int VantrySimLogins(const char *sMac)
{
    if (!sMac)
        return -1;
    Lan &L = lan();
    std::lock_guard<std::mutex> lock(L.mutex);
    for (std::size_t i = 0; i < L.devices.size() && i < L.loginAttempts.size(); ++i) {
        if (macKey(L.devices[i].mac) == macKey(sMac))
            return L.loginAttempts[i];
    }
    return -1;
}

int SdkCloseUpgradeHandle(int32_t lUpgradeHandle)
{
    std::shared_ptr<Transfer> t;
    Lan &L = lan();
    {
        std::lock_guard<std::mutex> lock(L.mutex);
        const auto it = L.transfers.find(lUpgradeHandle);
        if (it == L.transfers.end())
            return fail(SDK_ERR_INVALID_HANDLE);
        t = it->second;
        L.transfers.erase(it);
    }
    // A transfer closed before its end stops without further callbacks.
    t->cancel();
    return 1;
}

int32_t H264_DVR_GetDevConfig_JsonV2(int32_t lLoginID, const char *szCommandName, int32_t, int32_t, char *lpOutBuffer,
                                     uint32_t dwOutBufferSize, uint32_t *lpBytesReturned, int32_t)
{
    if (lpBytesReturned)
        *lpBytesReturned = 0;
    if (!szCommandName || !lpOutBuffer)
        return fail(SDK_ERR_ILLEGAL_PARAM);
    std::string reply;
    int32_t code = 0;
    {
        Lan &L = lan();
        std::lock_guard<std::mutex> lock(L.mutex);
        if (L.initCount == 0)
            return fail(SDK_ERR_SDK_NOT_INIT);
        L.refresh();
        const Device *d = L.sessionDevice(lLoginID);
        if (!d)
            return fail(SDK_ERR_INVALID_HANDLE);
        if (!jsonConfigReply(*d, szCommandName, lLoginID, reply, code))
            return fail(code);
    }
    if (reply.size() + 1 > dwOutBufferSize)
        return fail(SDK_ERR_ILLEGAL_PARAM);
    std::memcpy(lpOutBuffer, reply.c_str(), reply.size() + 1);
    if (lpBytesReturned)
        *lpBytesReturned = static_cast<uint32_t>(reply.size());
    return 1;
}

int32_t H264_DVR_SetDevConfig_JsonV2(int32_t lLoginID, const char *szCommandName, int32_t, int32_t,
                                     const char *lpInBuffer, uint32_t dwInBufferSize, int32_t)
{
    return jsonConfigWrite(lLoginID, szCommandName, lpInBuffer, dwInBufferSize, nullptr);
}

int32_t H264_DVR_SetDevConfig_JsonV2_EX(int32_t lLoginID, const char *szCommandName, int32_t, int32_t,
                                        const char *lpInBuffer, uint32_t dwInBufferSize, char *lpOutBuffer, int32_t)
{
    // The answer area is 1024 bytes by contract.
    constexpr std::size_t kAnswerSize = 1024;
    std::string answer;
    const int32_t result = jsonConfigWrite(lLoginID, szCommandName, lpInBuffer, dwInBufferSize, &answer);
    if (lpOutBuffer && result == 1) {
        const std::size_t n = std::min(answer.size(), kAnswerSize - 1);
        std::memcpy(lpOutBuffer, answer.data(), n);
        lpOutBuffer[n] = '\0';
    }
    return result;
}

} // extern "C"
