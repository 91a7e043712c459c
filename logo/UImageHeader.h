#pragma once

// The 64-byte U-Boot legacy image header (mkimage) in front of the logo filesystem image.
// All multi-byte fields are big-endian (network order).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillon::logo {

namespace uimage {
inline constexpr uint32_t kMagic = 0x27051956;
inline constexpr int kHeaderSize = 64;
inline constexpr int kNameSize = 32;
inline constexpr uint8_t kOsLinux = 5;
inline constexpr uint8_t kArchArm = 2;
inline constexpr uint8_t kTypeKernel = 2;
inline constexpr uint8_t kCompGzip = 1;          // what the devices expect, though the payload is not gzipped
inline constexpr qint64 kMaxPayload = 0x1FFFFC0; // 32 MiB minus the header
} // namespace uimage

struct UImageHeader
{
    uint32_t magic = uimage::kMagic;    // 0
    uint32_t headerCrc = 0;             // 4: CRC-32 of the header with this field zero
    uint32_t time = 0;                  // 8: seconds since 1970
    uint32_t dataSize = 0;              // 12
    uint32_t load = 0;                  // 16
    uint32_t entry = 0;                 // 20
    uint32_t dataCrc = 0;               // 24: CRC-32 of the payload
    uint8_t os = uimage::kOsLinux;      // 28
    uint8_t arch = uimage::kArchArm;    // 29
    uint8_t type = uimage::kTypeKernel; // 30
    uint8_t comp = uimage::kCompGzip;   // 31
    QByteArray name = "Linux";          // 32: zero-padded, no terminator at full length
};

// Header plus payload: the data CRC first, then the header CRC over the header with its CRC
// field zero.
QByteArray makeUImage(const QByteArray &payload, uint32_t load, uint32_t entry, uint32_t time);

// Parses and verifies a header image: magic, both CRCs and the size. Nothing when it fails
// (error says why).
std::optional<UImageHeader> readUImage(const QByteArray &image, QString *error = nullptr);

// The header writer: reads the filesystem image, stamps the header with the image file's
// modification time and writes header plus image to outputFile. 0 written, -1 failed.
int writeUImage(const QString &fsImagePath, const QString &outputFile, uint32_t load, uint32_t entry,
                QString *error = nullptr);

} // namespace quillon::logo
