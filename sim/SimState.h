#pragma once

// What the simulated devices remember across processes: new addresses, written OEMIDs,
// installed versions, imported configurations and the H.265X setting. Kept as a JSON file
// keyed by MAC, re-read whenever it changed on disk and written atomically (temp + rename)
// under an advisory lock, so two processes on one state file do not lose each other's changes.

#include "SimFleet.h"

#include <json/json.h>

#include <ctime>
#include <string>
#include <sys/types.h>

namespace vantry {

// Parses a state document: "devices" keyed by MAC (the keys in lower case), each entry
// checked. False with a message naming the entry and member.
bool parseStateText(const std::string &content, Json::Value &devices, std::string &error);

// Overlays one checked entry of a state document on a device.
void applyState(const Json::Value &entry, Device &device);

class StateFile
{
public:
    // path empty: state lives in memory only.
    void reset(const std::string &path);
    const std::string &path() const { return m_path; }

    // Re-reads the file when it changed since the last look. False while the file is
    // malformed (the message went to stderr once).
    bool refresh();
    bool ok() const { return m_ok; }
    // Changes whenever the remembered values were (re)loaded, so a view built from them
    // knows when to build itself again.
    uint64_t generation() const { return m_generation; }

    // Overlays the remembered values on a device as the fleet describes it.
    void apply(Device &device) const;

    // Records one member of a device's state ("ip", "oemid", ...) and writes the file.
    // False when the file could not be written (the message went to stderr); the change is
    // still kept in memory.
    bool set(const std::string &mac, const char *member, const Json::Value &value);

private:
    bool load(bool report);
    bool write();

    std::string m_path;
    Json::Value m_devices{Json::objectValue};
    bool m_ok = true;
    bool m_reported = false;
    bool m_seen = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_size = -1;
    timespec m_mtime{};
    uint64_t m_generation = 0;
};

} // namespace vantry
