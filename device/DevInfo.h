#pragma once

// The device record of a table row, and typed reads of the SDK's byte blocks.

#include "Vantry.h"

#include <QMetaType>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

// One per table row (owned by the tab's row store) and one copy per job. Fields in the order
// the rows keep them; text fields are zero-terminated 8-bit text (local code page).
struct DEV_INFO
{
    int32_t nIndex = 0;   // row index 0..kMaxRows-1, equal to the row's position when created
    int32_t lLoginID = 0; // login handle: > 0 while logged in
    int32_t nPort = 0;    // its low 16 bits are the login port
    char szIpaddress[16] = {};
    char szUserName[12] = {};
    char szPsw[12] = {};
    unsigned char netBlock[NET_BLOCK_SIZE] = {}; // first 144 bytes: the device's network block
    char cloudId[64] = {};
    unsigned char deviceInfo[DEVICE_INFO_SIZE] = {}; // filled by SdkLogin
    int32_t savedLastIpPart = 0;                     // kept by the IP change
};

Q_DECLARE_METATYPE(SDK_CONFIG_NET_COMMON_V2)

namespace quillon::device {

// The rows a table holds, and so the entries of every per-row table: as many as one search
// can return.
inline constexpr int kMaxRows = SDK_SEARCH_MAX_RECORDS;

// Little-endian 32-bit value at an offset of a block.
inline int32_t readLe32(const unsigned char *block, int offset)
{
    const unsigned char *p = block + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline void writeLe32(unsigned char *block, int offset, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    unsigned char *p = block + offset;
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Zero-terminated text of at most maxLength bytes at an offset of a block (local code page).
inline QString readText(const unsigned char *block, int offset, int maxLength)
{
    const char *start = reinterpret_cast<const char *>(block + offset);
    const void *end = std::memchr(start, 0, static_cast<size_t>(maxLength));
    const int length = end ? static_cast<int>(static_cast<const char *>(end) - start) : maxLength;
    return QString::fromLocal8Bit(start, length);
}

// Copies text into a fixed field of size bytes: cut to size - 1 bytes, zero-terminated.
inline void writeText(char *field, int size, const QByteArray &text)
{
    const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memset(field, 0, static_cast<size_t>(size));
    std::memcpy(field, text.constData(), static_cast<size_t>(n));
}

} // namespace quillon::device
