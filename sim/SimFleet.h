#pragma once

// The simulated LAN as the fleet file describes it: one Device per entry, with the values a
// device reports and the behaviour knobs that make it misbehave on purpose.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

enum class OemidState { None, Value, NoConfig };

struct BuildDate
{
    int year = 0;
    int month = 0;
    int day = 0;
};

struct Behaviour
{
    std::optional<int32_t> loginError; // forced login error code; unset: the normal checks
    int32_t ipChange = 0;              // result of the over-net IP change
    int32_t configImport = 0;          // result of command 52
    int32_t upgradeEnd = -1;           // -1 success, -2 failure, below -2 an upgrade error code
    int failAtPercent = 50;            // device progress at which a failing upgrade ends
    int64_t bytesPerSecond = 1048576;  // transfer rate; 0: as fast as the disk reads
    double flashSeconds = 10;
    double rebootSeconds = 20;
    bool offline = false;
    bool answersTwice = false;
    std::optional<int32_t> upgradeInfoError; // command 61 fails with this code; unset: answered
    std::optional<int32_t> appLinkError;     // command 186 fails with this code; unset: answered
    // The login error, a failing upgrade and a cut transfer happen on the first faultTimes
    // attempts of each only; 0: on every attempt.
    int faultTimes = 0;
    // The transfer is cut by the network once this share of the file is sent (end code -10005).
    std::optional<int> cutAtPercent;
    // After a successful upgrade, when the reboot is over: the device comes back with the
    // version it had (the new program did not take), never comes back, or comes back at
    // another address.
    bool rollsBack = false;
    bool staysAway = false;
    std::optional<std::string> comesBackAt;
    // Plugged in and out: seconds after the library came into use (SdkInit from 0).
    double appearsAfterSeconds = 0;
    std::optional<double> leavesAfterSeconds;
};

struct Device
{
    std::string hostName;
    uint8_t ip[4] = {192, 168, 1, 10};
    uint8_t mask[4] = {255, 255, 255, 0};
    uint8_t gateway[4] = {192, 168, 1, 1};
    std::string mac;
    int port = 34567;
    std::string cloudId;
    int type = 1;
    std::string softwareVersion;
    BuildDate buildDate;
    std::string hardwareVersion;
    std::string hardware;
    std::string vendor;
    std::map<std::string, std::string> users;
    std::vector<std::string> lockedUsers;
    std::vector<std::string> blacklistedUsers;
    OemidState oemidState = OemidState::None;
    std::string oemid;
    uint32_t logoStart = 0;
    uint32_t logoEnd = 0;
    std::string fsType;
    uint8_t appLinkIos = 0;
    bool h265x = true;
    Behaviour behaviour;
};

// A campus LAN: twice the records one search buffer of the program holds, so that a test can
// fill a table and still have devices left over.
inline constexpr std::size_t kMaxFleetDevices = 8192;

struct Fleet
{
    int searchDelayMs = 1000;
    // The one link every transfer shares (the PC's network port); 0: no shared limit, each
    // transfer runs at its device's own rate.
    int64_t linkBytesPerSecond = 0;
    std::vector<Device> devices;
};

// Parses a fleet document. On any fault returns false with a message naming the device and
// member; fleet is then left empty.
bool parseFleet(const std::string &text, Fleet &fleet, std::string &error);

// The built-in demo fleet (demo-fleet.json, compiled in).
const char *demoFleetJson();

// Helpers shared with the state file.
bool parseAddress(const std::string &text, uint8_t out[4]);
std::string formatAddress(const uint8_t ip[4]);
bool parseBuildDate(const std::string &text, BuildDate &date);
std::string formatBuildDate(const BuildDate &date);
// The flash area a logo image must fit, as the device reports it in record 61, or the area
// of its board when the record holds none (the oldest boards have a smaller one).
struct LogoArea
{
    uint32_t start = 0;
    uint32_t end = 0;
};
LogoArea deviceLogoArea(const Device &device);

// The MAC text compared without regard to letter case.
std::string macKey(const std::string &mac);

// Fleet and state files are small; a FIFO, a device node or a huge file under their name
// must neither hang the LAN nor fill the memory.
inline constexpr std::size_t kMaxFileSize = 16u << 20;
// Reads a regular file of at most maxSize bytes whole; false with a message otherwise.
bool readRegularFile(const std::string &path, std::size_t maxSize, std::string &out, std::string &error);

} // namespace vantry
