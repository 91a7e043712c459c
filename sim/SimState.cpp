/*
 * Keeps the per-device changes a simulated LAN has made in a JSON state file keyed by lowercased
 * MAC, and lays them over the fleet's devices. StateFile caches the parsed devices object together
 * with the stat identity of the file it came from. refresh reloads only when that identity
 * changed, and apply overlays one device's entry through applyState. set does a locked
 * read-modify-write: it reloads, changes one member and writes the file back through a temporary
 * file and rename. With an empty path the same calls work on memory alone.
 */
#include "SimState.h"

#include "platform/JsonRead.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantry {

namespace {

// The members a state entry may carry; validEntry refuses any other.
const std::set<std::string> kStateMembers = {"ip", "oemid", "softwareVersion", "buildDate", "h265x", "configImport"};

// Holds an exclusive advisory lock on "<state>.lock" for one read-modify-write.
class FileLock
{
public:
    // flock blocks until any other holder of the same lock file lets go. The lock file is left in
    // place after use.
    explicit FileLock(const std::string &path)
    {
        m_fd = ::open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FileLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd = -1;
};

// Checks shape only, through an else-if chain, so only the first fault is reported. error must be
// empty on entry, because the result is read from it. configImport only has to be an object here.
bool validEntry(const std::string &mac, const Json::Value &entry, std::string &error)
{
    const std::string where = "devices[\"" + mac + "\"]";
    if (!entry.isObject()) {
        error = where + ": must be an object";
        return false;
    }
    for (const std::string &name : entry.getMemberNames()) {
        if (!kStateMembers.count(name)) {
            error = where + ": unknown member \"" + name + "\"";
            return false;
        }
    }
    uint8_t ip[4];
    BuildDate date;
    // ip is parsed into a scratch array only to test it.
    if (entry.isMember("ip") && (!entry["ip"].isString() || !parseAddress(entry["ip"].asString(), ip))) {
        error = where + ": \"ip\" must be a dotted IPv4 address text";
    } else if (entry.isMember("oemid") && !entry["oemid"].isString() && !entry["oemid"].isNull()) {
        error = where + ": \"oemid\" must be a text or null";
    } else if (entry.isMember("softwareVersion") &&
               (!entry["softwareVersion"].isString() || entry["softwareVersion"].asString().size() > 63)) {
        error = where + ": \"softwareVersion\" must be a text of at most 63 bytes";
    } else if (entry.isMember("buildDate") &&
               (!entry["buildDate"].isString() || !parseBuildDate(entry["buildDate"].asString(), date))) {
        error = where + ": \"buildDate\" must be a date text \"YYYY-MM-DD\"";
    } else if (entry.isMember("h265x") && !entry["h265x"].isBool()) {
        error = where + ": \"h265x\" must be true or false";
    } else if (entry.isMember("configImport") && !entry["configImport"].isObject()) {
        error = where + ": \"configImport\" must be an object";
    }
    return error.empty();
}

} // namespace

bool parseStateText(const std::string &content, Json::Value &devices, std::string &error)
{
    Json::Value root;
    std::string parseErrors;
    if (!quillon::json::parse(content, root, &parseErrors, quillon::json::Dialect::Strict)) {
        error = "not valid JSON: " + parseErrors;
        return false;
    }
    if (!root.isObject()) {
        error = "the top level must be an object";
        return false;
    }
    for (const std::string &name : root.getMemberNames()) {
        if (name != "devices") {
            error = "unknown member \"" + name + "\"";
            return false;
        }
    }
    // Replaced by an empty object before any entry is read, so a file without "devices" gives no
    // overrides.
    devices = Json::Value(Json::objectValue);
    if (!root.isMember("devices"))
        return true;
    if (!root["devices"].isObject()) {
        error = "\"devices\" must be an object keyed by MAC";
        return false;
    }
    for (const std::string &mac : root["devices"].getMemberNames()) {
        if (!validEntry(mac, root["devices"][mac], error))
            return false;
        // Keys compared without regard to letter case, as the MAC text is.
        devices[macKey(mac)] = root["devices"][mac];
    }
    return true;
}

// Clears every cached value. An empty path keeps the state in memory only; a non-empty one is
// loaded at once.
void StateFile::reset(const std::string &path)
{
    ++m_generation;
    m_path = path;
    m_devices = Json::Value(Json::objectValue);
    m_ok = true;
    m_reported = false;
    m_seen = false;
    m_size = -1;
    m_mtime = {};
    if (!m_path.empty())
        load(true);
}

// Returns the cached m_ok when nothing changed. A missing file that was never seen is left as it
// is without a reload. A file that vanished after being seen, or a stat failure for another
// reason, goes through load. Comparing device, inode, size and nanosecond mtime also catches a
// file replaced by rename with the same size and time.
bool StateFile::refresh()
{
    if (m_path.empty())
        return true;
    struct stat st
    {
    };
    if (::stat(m_path.c_str(), &st) != 0) {
        if (errno == ENOENT && !m_seen)
            return m_ok;
        return load(true);
    }
    if (m_seen && st.st_dev == m_dev && st.st_ino == m_ino && st.st_size == m_size &&
        st.st_mtim.tv_sec == m_mtime.tv_sec && st.st_mtim.tv_nsec == m_mtime.tv_nsec)
        return m_ok;
    return load(true);
}

// m_generation grows on every attempt, failed or not. The stat is taken before the read, so a
// write landing between them leaves a newer stat on disk, and the next refresh reloads it.
bool StateFile::load(bool report)
{
    ++m_generation;
    struct stat st
    {
    };
    if (::stat(m_path.c_str(), &st) != 0) {
        m_seen = false;
        if (errno == ENOENT) {
            // No file yet: the devices are as the fleet describes them.
            m_devices = Json::Value(Json::objectValue);
            m_ok = true;
            m_reported = false;
            return true;
        }
    } else {
        m_seen = true;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        m_size = st.st_size;
        m_mtime = st.st_mtim;
    }

    std::string error;
    std::string content;
    Json::Value devices;
    if (!readRegularFile(m_path, kMaxFileSize, content, error) || !parseStateText(content, devices, error)) {
        // Printed once per run of failures: m_reported stays set until a successful load clears
        // it. On failure m_devices keeps its earlier content and m_ok becomes false.
        if (report && !m_reported)
            std::fprintf(stderr, "Vantry: state file %s: %s; the simulated LAN stays empty until it is repaired\n",
                         m_path.c_str(), error.c_str());
        m_reported = true;
        m_ok = false;
        return false;
    }
    m_devices = std::move(devices);
    m_ok = true;
    m_reported = false;
    return true;
}

void StateFile::apply(Device &device) const
{
    const std::string key = macKey(device.mac);
    if (m_devices.isMember(key))
        applyState(m_devices[key], device);
}

// Relies on validEntry having checked the types, so the results of the parse calls are not
// examined. A device whose fleet entry set oemid to false (NoConfig) ignores the state's oemid,
// and a null there clears a stored value. configImport is not applied here.
void applyState(const Json::Value &entry, Device &device)
{
    if (entry.isMember("ip"))
        parseAddress(entry["ip"].asString(), device.ip);
    if (entry.isMember("oemid") && device.oemidState != OemidState::NoConfig) {
        if (entry["oemid"].isString()) {
            device.oemidState = OemidState::Value;
            device.oemid = entry["oemid"].asString();
        } else {
            device.oemidState = OemidState::None;
            device.oemid.clear();
        }
    }
    if (entry.isMember("softwareVersion"))
        device.softwareVersion = entry["softwareVersion"].asString();
    if (entry.isMember("buildDate"))
        parseBuildDate(entry["buildDate"].asString(), device.buildDate);
    if (entry.isMember("h265x"))
        device.h265x = entry["h265x"].asBool();
}

// The lock spans reload, change and write, so processes that all take it keep each other's changes
// to other members. A malformed file is left alone instead of being overwritten.
bool StateFile::set(const std::string &mac, const char *member, const Json::Value &value)
{
    const std::string key = macKey(mac);
    if (m_path.empty()) {
        m_devices[key][member] = value;
        return true;
    }
    FileLock lock(m_path);
    // Another process may have written since our last look: start from what is on disk.
    if (!load(true)) {
        std::fprintf(stderr, "Vantry: state file %s: not updated, it is malformed\n", m_path.c_str());
        return false;
    }
    m_devices[key][member] = value;
    return write();
}

bool StateFile::write()
{
    Json::Value root(Json::objectValue);
    root["devices"] = m_devices;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    const std::string text = Json::writeString(builder, root) + "\n";

    // The process id keeps concurrent writers off each other's temporary file. rename then swaps
    // the whole file in one step, so a reader sees either the old file or the new one.
    const std::string temp = m_path + ".tmp." + std::to_string(::getpid());
    FILE *f = std::fopen(temp.c_str(), "wb");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose is checked because errors in buffered writes may surface only there.
    if (f)
        written = (std::fclose(f) == 0) && written;
    if (!written || std::rename(temp.c_str(), m_path.c_str()) != 0) {
        std::fprintf(stderr, "Vantry: state file %s: cannot be written: %s\n", m_path.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
        return false;
    }
    // Records the identity of the file just written, so the next refresh does not treat this
    // process's own write as an outside change.
    struct stat st
    {
    };
    if (::stat(m_path.c_str(), &st) == 0) {
        m_seen = true;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        m_size = st.st_size;
        m_mtime = st.st_mtim;
    }
    return true;
}

} // namespace vantry
