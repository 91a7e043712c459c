/*
 * Opens a received upgrade file as a zip archive and decides, as a simulated device would, whether
 * to accept it. checkPackage reads and parses the InstallDesc member and matches its Hardware to
 * the device. For a logo package it then validates the image member in one streaming pass: size
 * against the logo area, header magic and CRC, data length and CRC, and filesystem magic. For
 * other packages it collects the software version and build date the package announces. Each
 * refusal sets one upgrade error code in the returned PackageCheck.
 */
#include "SimPackage.h"

#include "Vantry.h"
#include "platform/JsonRead.h"

#include <json/json.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <memory>
#include <vector>

namespace vantry {

namespace {

constexpr const char *kLogoMember = "logo-x.cramfs.img";
constexpr uLong kImageMagic = 0x27051956;
constexpr uint32_t kCramfsMagic = 0x28CD3D45;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kMaxInstallDesc = 1 << 20;

// Lets Zip close the archive on every return path of checkPackage.
struct ZipCloser
{
    void operator()(void *zf) const { unzClose(zf); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

// Bytes 01 02 03 04 give 0x01020304 here and 0x04030201 from readLe32.
uint32_t readBe32(const unsigned char *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t readLe32(const unsigned char *p)
{
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[0]};
}

// The name match is case-sensitive. Reading stops once out exceeds limit; n is then still
// positive, so an oversized member returns false. A CRC mismatch shows up in unzCloseCurrentFile
// only after a full read, which is why both n == 0 and crcOk are required.
bool readMember(unzFile zf, const char *name, std::string &out, std::size_t limit)
{
    if (unzLocateFile(zf, name, 1) != UNZ_OK || unzOpenCurrentFile(zf) != UNZ_OK)
        return false;
    char buf[8192];
    int n = 0;
    while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit)
            break;
    }
    const bool crcOk = unzCloseCurrentFile(zf) == UNZ_OK;
    return n == 0 && crcOk;
}

// True when any UpgradeCommand entry names the logo member in FileName. Missing members read as
// null and simply fail the type tests.
bool namesLogoImage(const Json::Value &desc)
{
    const Json::Value &commands = desc["UpgradeCommand"];
    if (!commands.isArray())
        return false;
    for (const Json::Value &command : commands) {
        if (command.isObject() && command["FileName"].isString() && command["FileName"].asString() == kLogoMember)
            return true;
    }
    return false;
}

// Streams the image member: header magic and CRC, data size and CRC, filesystem magic.
bool validLogoImage(unzFile zf, const LogoArea &area)
{
    unz_file_info64 info{};
    if (unzLocateFile(zf, kLogoMember, 1) != UNZ_OK ||
        unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The image must be strictly smaller than a nonempty area: for 0x34770000 to 0x34780000, a
    // 65536-byte member is refused and 65535 bytes pass. An area whose end is not above its start,
    // such as the default {}, sets no limit.
    if (area.end > area.start && info.uncompressed_size >= uint64_t{area.end} - area.start)
        return false;
    if (info.uncompressed_size < kHeaderSize + 4 || unzOpenCurrentFile(zf) != UNZ_OK)
        return false;

    unsigned char header[kHeaderSize];
    bool ok = unzReadCurrentFile(zf, header, kHeaderSize) == static_cast<int>(kHeaderSize);
    if (ok) {
        unsigned char copy[kHeaderSize];
        std::copy(header, header + kHeaderSize, copy);
        // The header CRC at offset 4 is computed over the header with those four bytes zeroed.
        // Offset 12 must hold the data length, which is the member size less 64.
        std::fill(copy + 4, copy + 8, 0);
        ok = readBe32(header) == kImageMagic && readBe32(header + 4) == crc32(0, copy, kHeaderSize) &&
             readBe32(header + 12) == info.uncompressed_size - kHeaderSize;
    }
    uLong dataCrc = crc32(0, nullptr, 0);
    // Keeps the first 516 data bytes after the header, enough to test for a magic at offset 0 and
    // at offset 512.
    unsigned char start[516] = {};
    uint64_t seen = 0;
    std::vector<unsigned char> buf(65536);
    int n = 0;
    while (ok && (n = unzReadCurrentFile(zf, buf.data(), static_cast<unsigned>(buf.size()))) > 0) {
        for (int i = 0; i < n && seen + static_cast<uint64_t>(i) < sizeof start; ++i)
            start[seen + static_cast<uint64_t>(i)] = buf[static_cast<std::size_t>(i)];
        dataCrc = crc32(dataCrc, buf.data(), static_cast<uInt>(n));
        seen += static_cast<uint64_t>(n);
    }
    const bool memberOk = unzCloseCurrentFile(zf) == UNZ_OK;
    // The data CRC is compared with the value at header offset 24 only after the whole member was
    // read; a negative n is a read error.
    if (!ok || n < 0 || !memberOk || dataCrc != readBe32(header + 24))
        return false;
    // cramfs keeps its magic at 0, or at 512 when the image carries a boot-block pad.
    const bool cramfs = readLe32(start) == kCramfsMagic || (seen >= 516 && readLe32(start + 512) == kCramfsMagic);
    const bool squashfs = start[0] == 'h' && start[1] == 's' && start[2] == 'q' && start[3] == 's';
    return cramfs || squashfs;
}

} // namespace

PackageCheck checkPackage(const std::string &path, const std::string &hardware, const LogoArea &logoArea)
{
    PackageCheck result;
    Zip zf(unzOpen64(path.c_str()));
    std::string text;
    // Order of refusals: an unreadable archive or InstallDesc and bad JSON both give the
    // invalid-packet code, a Hardware mismatch gives the hardware code, and code stays 0 when
    // everything passes.
    if (!zf || !readMember(zf.get(), "InstallDesc", text, kMaxInstallDesc)) {
        result.code = SDK_ERR_UPGRADE_INVALID_PACKET;
        return result;
    }
    Json::Value desc;
    if (!quillon::json::parse(text, desc) || !desc.isObject() || !desc["Hardware"].isString()) {
        result.code = SDK_ERR_UPGRADE_INVALID_PACKET;
        return result;
    }
    if (desc["Hardware"].asString() != hardware) {
        result.code = SDK_ERR_UPGRADE_HARDWARE;
        return result;
    }
    // A logo package returns here without a version or date, so those stay empty.
    result.logo = namesLogoImage(desc);
    if (result.logo) {
        if (!validLogoImage(zf.get(), logoArea))
            result.code = SDK_ERR_UPGRADE_INVALID_PACKET;
        return result;
    }
    const Json::Value &version = desc["SoftwareVersion"];
    // Kept only when it is from 1 to 63 bytes long; otherwise softwareVersion stays empty.
    if (version.isString() && !version.asString().empty() && version.asString().size() < 64)
        result.softwareVersion = version.asString();
    BuildDate date;
    if (desc["BuildDate"].isString() && parseBuildDate(desc["BuildDate"].asString(), date))
        result.buildDate = date;
    return result;
}

} // namespace vantry
