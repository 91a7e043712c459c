/*
 * Turns the fleet JSON text into a Fleet, and supplies the address, date, MAC and file helpers
 * that the state file also uses. parseFleet parses the text strictly, allows only three top-level
 * members, and hands each device entry to readDevice. readDevice fills a Device with built-in
 * defaults and lets a DeviceReader overwrite them member by member; readBehaviour does the same
 * for the nested behaviour object. Each reader method leaves its target as it was when the member
 * is absent or null, and throws FieldError with a located message on a bad value. parseFleet
 * catches that once and returns it as the error text.
 */
#include "SimFleet.h"

#include "platform/JsonRead.h"

#include <json/json.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantry {

namespace {

// Text fields travel in fixed-size record slots; one byte stays for the terminator.
constexpr std::size_t kNameSlot = 64;
constexpr std::size_t kCloudIdSlot = 32;

// Thrown by every check in the anonymous namespace and caught only in parseFleet, which copies
// message into its error text unchanged; the message already starts with where the fault is, such
// as devices[3].
struct FieldError
{
    std::string message;
};

// Reads typed members of one JSON object into fields the caller owns. m_where prefixes each
// message, so a bad port in the fourth device reads devices[3]: "port" must be from 1 to 65535.
class DeviceReader
{
public:
    DeviceReader(const Json::Value &object, std::string where) : m_object(object), m_where(std::move(where)) {}

    [[noreturn]] void fail(const std::string &member, const std::string &what) const
    {
        throw FieldError{m_where + ": \"" + member + "\" " + what};
    }

    // Passes an explicit end pointer to the lookup. A member that is present but null counts as
    // absent, so "port": null keeps the default port.
    const Json::Value *find(const char *member) const
    {
        const Json::Value *value = m_object.find(member, member + std::char_traits<char>::length(member));
        return value && !value->isNull() ? value : nullptr;
    }

    // With kNameSlot - 1 the limit is 63 bytes, leaving the slot's terminator byte. out is
    // assigned before the length test, but the throw abandons the whole fleet, so the long value
    // never reaches a result.
    void text(const char *member, std::string &out, std::size_t maxLength) const
    {
        if (const Json::Value *v = find(member)) {
            if (!v->isString())
                fail(member, "must be a text");
            out = v->asString();
            if (out.size() > maxLength)
                fail(member, "is longer than " + std::to_string(maxLength) + " bytes");
        }
    }

    // out is written only by a successful parseAddress, so a refused text leaves the old address
    // in place until the throw.
    void address(const char *member, uint8_t out[4]) const
    {
        if (const Json::Value *v = find(member)) {
            if (!v->isString() || !parseAddress(v->asString(), out))
                fail(member, "must be a dotted IPv4 address text");
        }
    }

    void integer(const char *member, int64_t &out, int64_t low, int64_t high) const
    {
        if (const Json::Value *v = find(member)) {
            if (!v->isIntegral())
                fail(member, "must be an integer");
            int64_t n = v->isUInt64() ? static_cast<int64_t>(v->asUInt64()) : v->asInt64();
            if (n < low || n > high)
                fail(member, "must be from " + std::to_string(low) + " to " + std::to_string(high));
            out = n;
        }
    }

    // Flash addresses read better in hex, so "0x349E0000" is taken as well as a number.
    void address32(const char *member, uint32_t &out) const
    {
        const Json::Value *v = find(member);
        if (!v)
            return;
        if (v->isString()) {
            // Base 0 lets strtoull take 0x hexadecimal, leading-0 octal or plain decimal text. An
            // empty text leaves end on its terminator just as a full parse does, so it is refused
            // by the explicit empty test; a trailing character, as in "0x10k", leaves end on that
            // character.
            const std::string s = v->asString();
            char *end = nullptr;
            unsigned long long n = std::strtoull(s.c_str(), &end, 0);
            if (s.empty() || *end != '\0' || n > 0xFFFFFFFFull)
                fail(member, "must be a 32-bit unsigned number");
            out = static_cast<uint32_t>(n);
            return;
        }
        // A JSON number goes through integer with the full 32-bit range; 882769920 is accepted and
        // equals 0x349E0000.
        int64_t n = 0;
        integer(member, n, 0, 0xFFFFFFFFll);
        out = static_cast<uint32_t>(n);
    }

    void number(const char *member, double &out, double low, double high) const
    {
        if (const Json::Value *v = find(member)) {
            if (!v->isNumeric())
                fail(member, "must be a number");
            double n = v->asDouble();
            // Written as a negated conjunction so that a NaN, which fails every comparison, is
            // refused too.
            if (!(n >= low && n <= high))
                fail(member, "must be from " + std::to_string(low) + " to " + std::to_string(high));
            out = n;
        }
    }

    void boolean(const char *member, bool &out) const
    {
        if (const Json::Value *v = find(member)) {
            if (!v->isBool())
                fail(member, "must be true or false");
            out = v->asBool();
        }
    }

    // Items are appended to what out already holds, and one non-text item anywhere rejects the
    // whole array.
    void names(const char *member, std::vector<std::string> &out) const
    {
        if (const Json::Value *v = find(member)) {
            if (!v->isArray())
                fail(member, "must be an array of texts");
            for (const Json::Value &item : *v) {
                if (!item.isString())
                    fail(member, "must be an array of texts");
                out.push_back(item.asString());
            }
        }
    }

    // Names must match exactly, letter case included, so a misspelt knob such as "faulttimes" is
    // reported instead of silently doing nothing.
    void checkMembers(const std::set<std::string> &known) const
    {
        for (const std::string &name : m_object.getMemberNames()) {
            if (!known.count(name))
                throw FieldError{m_where + ": unknown member \"" + name + "\""};
        }
    }

private:
    // Borrowed reference: a reader must not outlive the Json::Value it was built on. Each reader
    // here is a local next to its object.
    const Json::Value &m_object;
    std::string m_where;
};

// The exact member list readDevice reads; checkMembers holds each entry to it, so a member added
// to readDevice must also be added here.
const std::set<std::string> kDeviceMembers = {"hostName",
                                              "ip",
                                              "mask",
                                              "gateway",
                                              "mac",
                                              "port",
                                              "cloudId",
                                              "type",
                                              "softwareVersion",
                                              "buildDate",
                                              "hardwareVersion",
                                              "hardware",
                                              "vendor",
                                              "users",
                                              "lockedUsers",
                                              "blacklistedUsers",
                                              "oemid",
                                              "logoStart",
                                              "logoEnd",
                                              "fsType",
                                              "appLinkIos",
                                              "h265x",
                                              "behaviour"};

// The member list readBehaviour reads. Any name missing from it makes a behaviour object that uses
// that name fail as unknown.
const std::set<std::string> kBehaviourMembers = {
    "loginError",       "ipChange",     "configImport",        "upgrade",           "failAtPercent",
    "bytesPerSecond",   "flashSeconds", "rebootSeconds",       "offline",           "answersTwice",
    "upgradeInfoError", "appLinkError", "faultTimes",          "cutAtPercent",      "rollsBack",
    "staysAway",        "comesBackAt",  "appearsAfterSeconds", "leavesAfterSeconds"};

// A plugged-in device stays on the line for at most a day of simulated time.
constexpr double kMaxPresenceSeconds = 86400;

// Requires exactly 17 characters, with a colon where i % 3 == 2 (indexes 2, 5, 8, 11 and 14) and a
// hex digit of either case everywhere else. "00:12:41:00:00:05" passes; "0:12:41:00:00:05" fails
// on length.
bool validMac(const std::string &mac)
{
    if (mac.size() != 17)
        return false;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const bool colon = i % 3 == 2;
        if (colon ? mac[i] != ':' : !std::isxdigit(static_cast<unsigned char>(mac[i])))
            return false;
    }
    return true;
}

// Members absent from the object keep the values b already holds. Each narrow integer field is
// routed through the int64_t n, seeded with the field's current value, because integer leaves n
// untouched when the member is absent.
void readBehaviour(const Json::Value &object, const std::string &where, Behaviour &b)
{
    if (!object.isObject())
        throw FieldError{where + ": must be an object"};
    DeviceReader r(object, where);
    r.checkMembers(kBehaviourMembers);
    int64_t n = 0;
    // Set only when present, so an absent member leaves the optional unset rather than 0.
    if (r.find("loginError")) {
        r.integer("loginError", n, INT32_MIN, INT32_MAX);
        b.loginError = static_cast<int32_t>(n);
    }
    n = b.ipChange;
    r.integer("ipChange", n, INT32_MIN, INT32_MAX);
    b.ipChange = static_cast<int32_t>(n);
    n = b.configImport;
    r.integer("configImport", n, INT32_MIN, INT32_MAX);
    b.configImport = static_cast<int32_t>(n);
    // Two words map to reserved codes: "success" gives -1 and "fail" gives -2. Any negative
    // integer is kept as it is, so -1 or -2 given as numbers mean the same as the words, while 0
    // or a positive number is refused.
    if (const Json::Value *v = r.find("upgrade")) {
        if (v->isString() && v->asString() == "success")
            b.upgradeEnd = -1;
        else if (v->isString() && v->asString() == "fail")
            b.upgradeEnd = -2;
        else if (v->isIntegral() && v->asInt64() <= -1 && v->asInt64() >= INT32_MIN)
            b.upgradeEnd = static_cast<int32_t>(v->asInt64());
        else
            r.fail("upgrade", "must be \"success\", \"fail\" or a negative error code");
    }
    n = b.failAtPercent;
    r.integer("failAtPercent", n, 0, 100);
    b.failAtPercent = static_cast<int>(n);
    r.integer("bytesPerSecond", b.bytesPerSecond, 0, INT64_MAX);
    r.number("flashSeconds", b.flashSeconds, 0, 3600);
    r.number("rebootSeconds", b.rebootSeconds, 0, 3600);
    r.boolean("offline", b.offline);
    r.boolean("answersTwice", b.answersTwice);
    // Both optional codes are set only when present and must be negative, from INT32_MIN to -1.
    for (auto [name, code] :
         {std::pair{"upgradeInfoError", &b.upgradeInfoError}, std::pair{"appLinkError", &b.appLinkError}}) {
        if (r.find(name)) {
            n = 0;
            r.integer(name, n, INT32_MIN, -1);
            *code = static_cast<int32_t>(n);
        }
    }
    n = b.faultTimes;
    r.integer("faultTimes", n, 0, 1000000);
    b.faultTimes = static_cast<int>(n);
    if (r.find("cutAtPercent")) {
        n = 0;
        r.integer("cutAtPercent", n, 0, 99);
        b.cutAtPercent = static_cast<int>(n);
    }
    r.boolean("rollsBack", b.rollsBack);
    r.boolean("staysAway", b.staysAway);
    if (r.find("comesBackAt")) {
        uint8_t ip[4];
        r.address("comesBackAt", ip);
        b.comesBackAt = formatAddress(ip);
    }
    r.number("appearsAfterSeconds", b.appearsAfterSeconds, 0, kMaxPresenceSeconds);
    // Compared with appearsAfterSeconds, which is read just above, so these two reads must stay in
    // this order. With appears 30, leaves 30 fails and leaves 30.5 passes.
    if (r.find("leavesAfterSeconds")) {
        double leaves = 0;
        r.number("leavesAfterSeconds", leaves, 0, kMaxPresenceSeconds);
        if (leaves <= b.appearsAfterSeconds)
            r.fail("leavesAfterSeconds", "must be later than \"appearsAfterSeconds\"");
        b.leavesAfterSeconds = leaves;
    }
    // Checked last so that it sees the final values of all three members, whatever order they had
    // in the text.
    if (b.staysAway && (b.rollsBack || b.comesBackAt))
        r.fail("staysAway", "cannot be combined with \"rollsBack\" or \"comesBackAt\"");
}

// index both names the entry in messages and seeds its default MAC. Defaults are set first and
// each member then overwrites its field, so an entry of {} yields a complete device.
Device readDevice(const Json::Value &object, std::size_t index)
{
    const std::string where = "devices[" + std::to_string(index) + "]";
    if (!object.isObject())
        throw FieldError{where + ": must be an object"};
    DeviceReader r(object, where);
    r.checkMembers(kDeviceMembers);

    Device d;
    // 18 bytes hold 17 characters plus the terminator. Index 261 (0x105) gives 00:12:41:00:01:05,
    // so defaulted devices at indexes below 65536 get distinct MACs and pass the duplicate check
    // in parseFleet.
    char defaultMac[18];
    std::snprintf(defaultMac, sizeof defaultMac, "00:12:41:00:%02x:%02x", static_cast<unsigned>((index >> 8) & 0xFF),
                  static_cast<unsigned>(index & 0xFF));
    d.hostName = "LocalHost";
    d.mac = defaultMac;
    d.softwareVersion = "V4.03.R11.00000117.10001.131900.00000";
    d.buildDate = {2021, 6, 18};
    d.hardwareVersion = "V1.0";
    d.hardware = "HI3520D-DVR-8CH";
    d.vendor = "General";
    d.fsType = "cramfs";
    d.users["admin"] = "";

    r.text("hostName", d.hostName, kNameSlot - 1);
    r.address("ip", d.ip);
    r.address("mask", d.mask);
    r.address("gateway", d.gateway);
    // The MAC is tested after reading, so a default MAC goes through the same check; 17 is the
    // exact valid length.
    r.text("mac", d.mac, 17);
    if (!validMac(d.mac))
        r.fail("mac", "must be six two-digit hexadecimal groups separated by colons");
    int64_t n = d.port;
    r.integer("port", n, 1, 65535);
    d.port = static_cast<int>(n);
    r.text("cloudId", d.cloudId, kCloudIdSlot - 1);
    n = d.type;
    r.integer("type", n, 0, 5);
    d.type = static_cast<int>(n);
    r.text("softwareVersion", d.softwareVersion, kNameSlot - 1);
    if (const Json::Value *v = r.find("buildDate")) {
        if (!v->isString() || !parseBuildDate(v->asString(), d.buildDate))
            r.fail("buildDate", "must be a date text \"YYYY-MM-DD\"");
    }
    r.text("hardwareVersion", d.hardwareVersion, kNameSlot - 1);
    r.text("hardware", d.hardware, kNameSlot - 1);
    r.text("vendor", d.vendor, kNameSlot - 1);
    if (const Json::Value *v = r.find("users")) {
        if (!v->isObject())
            r.fail("users", "must be an object from user name to password");
        // Cleared before filling, so "users": {} leaves the device with no users at all rather
        // than the default admin.
        d.users.clear();
        for (const std::string &name : v->getMemberNames()) {
            const Json::Value &password = (*v)[name];
            if (!password.isString())
                r.fail("users", "must map every user name to a password text");
            d.users[name] = password.asString();
        }
    }
    r.names("lockedUsers", d.lockedUsers);
    r.names("blacklistedUsers", d.blacklistedUsers);
    // Looked up on the object directly rather than through find, because an explicit null matters
    // here: null gives None, a text gives Value, false gives NoConfig, and true or any other type
    // is refused. An absent member keeps the default state.
    if (const Json::Value *v = object.find("oemid", "oemid" + 5)) {
        if (v->isNull()) {
            d.oemidState = OemidState::None;
        } else if (v->isString()) {
            d.oemidState = OemidState::Value;
            d.oemid = v->asString();
        } else if (v->isBool() && !v->asBool()) {
            d.oemidState = OemidState::NoConfig;
        } else {
            r.fail("oemid", "must be null, a text or false");
        }
    }
    r.address32("logoStart", d.logoStart);
    r.address32("logoEnd", d.logoEnd);
    r.text("fsType", d.fsType, kNameSlot - 1);
    // Takes true or false as 1 or 0, or any integer from 0 to 255.
    if (const Json::Value *v = r.find("appLinkIos")) {
        if (v->isBool()) {
            d.appLinkIos = v->asBool() ? 1 : 0;
        } else {
            n = 0;
            r.integer("appLinkIos", n, 0, 255);
            d.appLinkIos = static_cast<uint8_t>(n);
        }
    }
    r.boolean("h265x", d.h265x);
    // The longer path makes nested messages read devices[2].behaviour: ...
    if (const Json::Value *v = r.find("behaviour"))
        readBehaviour(*v, where + ".behaviour", d.behaviour);
    return d;
}

} // namespace

// Uses the device's own area only when both ends are nonzero. Otherwise the three listed boards
// get the 0x10000-byte area from 0x34770000, and every other board gets the 0x20000-byte area from
// 0x349E0000.
LogoArea deviceLogoArea(const Device &device)
{
    if (device.logoStart != 0 && device.logoEnd != 0)
        return {device.logoStart, device.logoEnd};
    for (const char *small : {"HI3511-BB1.0", "HI3511-AB1.0", "HI3511-IPC"}) {
        if (device.hardware == small)
            return {0x34770000, 0x34780000};
    }
    return {0x349E0000, 0x34A00000};
}

bool parseAddress(const std::string &text, uint8_t out[4])
{
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    for (unsigned p : parts) {
        if (p > 255)
            return false;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(parts[i]);
    return true;
}

std::string formatAddress(const uint8_t ip[4])
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return buf;
}

bool parseBuildDate(const std::string &text, BuildDate &date)
{
    int y = 0;
    int m = 0;
    int d = 0;
    char tail = 0;
    // The length of 10 and the unmatched %c tail demand the exact YYYY-MM-DD shape, so "2021-6-18"
    // fails on length.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
        return false;
    // Year 1970 to 2099, month 1 to 12 and day 1 to 31 are each checked against their own range
    // only. date changes only when all of them pass.
    if (y < 1970 || y > 2099 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    date = {y, m, d};
    return true;
}

std::string formatBuildDate(const BuildDate &date)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buf;
}

// Lowercases every character, so "00:AB:CD:00:00:01" and "00:ab:cd:00:00:01" give the same key for
// the fleet duplicate check and the state-file keys.
std::string macKey(const std::string &mac)
{
    std::string key = mac;
    for (char &c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// out is assigned only on success, and the descriptor is closed on every path once open succeeded.
bool readRegularFile(const std::string &path, std::size_t maxSize, std::string &out, std::string &error)
{
    // Non-blocking, so opening a FIFO without a writer returns at once; checked on the open
    // descriptor, so the file cannot be swapped between the check and the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = std::string("cannot be read: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file";
        ok = false;
    } else if (static_cast<std::size_t>(st.st_size) > maxSize) {
        error = "is larger than " + std::to_string(maxSize) + " bytes";
        ok = false;
    }
    std::string text;
    while (ok) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(n) > maxSize) {
            error = "is larger than " + std::to_string(maxSize) + " bytes"; // it grew while read
            ok = false;
        } else {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (ok)
        out = std::move(text);
    return ok;
}

bool parseFleet(const std::string &text, Fleet &fleet, std::string &error)
{
    // fleet is emptied first and the result is built in parsed, then moved in only after every
    // check passed, so a failure never leaves a partly read fleet.
    fleet = Fleet{};
    Json::Value root;
    std::string parseErrors;
    if (!quillon::json::parse(text, root, &parseErrors, quillon::json::Dialect::Strict)) {
        error = "not valid JSON: " + parseErrors;
        return false;
    }
    try {
        if (!root.isObject())
            throw FieldError{"the top level must be an object"};
        for (const std::string &name : root.getMemberNames()) {
            // Only these three top-level names are allowed; anything else is an unknown member.
            if (name != "searchDelayMs" && name != "devices" && name != "linkBytesPerSecond")
                throw FieldError{"unknown member \"" + name + "\""};
        }
        Fleet parsed;
        DeviceReader top(root, "fleet");
        int64_t delay = parsed.searchDelayMs;
        top.integer("searchDelayMs", delay, 0, 60000);
        parsed.searchDelayMs = static_cast<int>(delay);
        top.integer("linkBytesPerSecond", parsed.linkBytesPerSecond, 0, INT64_MAX);
        if (const Json::Value *devices = top.find("devices")) {
            if (!devices->isArray())
                top.fail("devices", "must be an array");
            std::set<std::string> macs;
            for (Json::ArrayIndex i = 0; i < devices->size(); ++i) {
                Device d = readDevice((*devices)[i], i);
                // Duplicates are found by case-folded MAC, so two entries whose MACs differ only
                // in letter case collide.
                if (!macs.insert(macKey(d.mac)).second)
                    throw FieldError{"devices[" + std::to_string(i) + "]: \"mac\" " + d.mac +
                                     " is already used by another device (use \"answersTwice\" for a device "
                                     "that answers twice)"};
                parsed.devices.push_back(std::move(d));
            }
        }
        // Checked after all entries are read, so a malformed entry in an over-long list is
        // reported before the count is.
        if (parsed.devices.size() > kMaxFleetDevices)
            throw FieldError{"more than " + std::to_string(kMaxFleetDevices) + " devices"};
        fleet = std::move(parsed);
        return true;
    } catch (const FieldError &e) {
        error = e.message;
        return false;
    }
}

} // namespace vantry
