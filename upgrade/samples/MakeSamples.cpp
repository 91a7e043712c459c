// Build-time tool: one sample upgrade program per hardware name of a fleet file, so a fresh
// build can upgrade the demo fleet at once. Each program is a zip with an InstallDesc naming
// the hardware and a firmware-sized payload of deterministic bytes (stored, as packed
// firmware images do not compress).
//
// Usage: quillon_make_samples FLEET.json OUTPUT_DIR PAYLOAD_BYTES

#include "platform/JsonRead.h"

#include <json/json.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool addMember(zipFile zf, const char *name, const std::vector<unsigned char> &data, int method)
{
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.tmz_date.tm_year = 2024; // fixed, so the samples are byte-identical on every build
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, method,
                            method == 0 ? 0 : Z_DEFAULT_COMPRESSION) != ZIP_OK)
        return false;
    const bool ok = data.empty() || zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
    return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

// xorshift64*: the same bytes for the same hardware name on every build.
std::vector<unsigned char> payloadFor(const std::string &hardware, std::size_t size)
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (unsigned char c : hardware)
        state = (state ^ c) * 0x100000001B3ull;
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t v = state * 0x2545F4914F6CDD1Dull;
        for (std::size_t k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    return bytes;
}

std::string installDesc(const std::string &hardware, const std::string &vendor)
{
    std::ostringstream s;
    s << "{\n\t\"UpgradeCommand\" : [\n\t{\n\t\t\"Command\" : \"Burn\",\n\t\t\"FileName\" : "
         "\"romfs-x.cramfs.img\"\n\t}\n\t],\n"
      << "\t\"Hardware\" : \"" << hardware << "\",\n"
      << "\t\"Vendor\" : \"" << vendor << "\",\n"
      << "\t\"SoftwareVersion\" : \"V5.00.R02.SAMPLE.10010.140400.0000000\",\n"
      << "\t\"BuildDate\" : \"2024-03-01\"\n}\n";
    return s.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FLEET.json OUTPUT_DIR PAYLOAD_BYTES\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::ostringstream text;
    text << in.rdbuf();
    Json::Value fleet;
    std::string errors;
    if (!in || !quillon::json::parse(text.str(), fleet, &errors) || !fleet.isObject() || !fleet["devices"].isArray()) {
        std::fprintf(stderr, "%s: cannot read the fleet: %s\n", argv[1], errors.c_str());
        return 1;
    }
    std::map<std::string, std::string> vendorByHardware;
    for (const Json::Value &device : fleet["devices"]) {
        if (device.isObject() && device["hardware"].isString() && !device["hardware"].asString().empty())
            vendorByHardware.emplace(device["hardware"].asString(),
                                     device["vendor"].isString() ? device["vendor"].asString() : "General");
    }
    const std::size_t size = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10));
    for (const auto &[hardware, vendor] : vendorByHardware) {
        const std::string path = std::string(argv[2]) + "/" + hardware + ".bin";
        zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        if (!zf) {
            std::fprintf(stderr, "%s: cannot create\n", path.c_str());
            return 1;
        }
        const std::string desc = installDesc(hardware, vendor);
        const bool ok =
            addMember(zf, "InstallDesc", std::vector<unsigned char>(desc.begin(), desc.end()), Z_DEFLATED) &&
            addMember(zf, "romfs-x.cramfs.img", payloadFor(hardware, size), 0);
        if (zipClose(zf, nullptr) != ZIP_OK || !ok) {
            std::fprintf(stderr, "%s: write failed\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
