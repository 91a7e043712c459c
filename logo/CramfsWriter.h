#pragma once

// The cramfs image writer: turns a folder into a Linux cramfs image (little-endian, 4096-byte
// blocks, each compressed on its own with zlib level 9, fsid version 2 with sorted
// directories). All state of one image lives in one CramfsBuilder, so two images built in one
// process never share counters.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quillon::logo {

namespace cramfs {
// Format constants (Linux include/uapi/linux/cramfs_fs.h).
inline constexpr uint32_t kMagic = 0x28CD3D45;
inline constexpr uint32_t kFlags = 0x3; // fsid version 2 | sorted directories
inline constexpr int kBlockSize = 4096;
inline constexpr int kSuperblockSize = 76;
inline constexpr int kInodeSize = 12;
inline constexpr int kCrcOffset = 32;
// Inode bit widths.
inline constexpr int kModeWidth = 16;
inline constexpr int kUidWidth = 16;
inline constexpr int kSizeWidth = 24;
inline constexpr int kGidWidth = 8;
inline constexpr int kNameLenWidth = 6;
inline constexpr int kOffsetWidth = 26;
inline constexpr uint32_t kMaxFileSize = (1u << kSizeWidth) - 1;       // 0xFFFFFF
inline constexpr int kMaxNameLength = ((1 << kNameLenWidth) - 1) << 2; // 252, what an inode can hold
inline constexpr int kMaxSourceNameLength = 255;                       // longer names fail their folder
inline constexpr qint64 kMaxImageSize = 0x11003FFB;                    // cap of the size bound
} // namespace cramfs

struct CramfsOptions
{
    // Exact, case-sensitive names never stored ("." and ".." are never listed).
    QStringList skipNames = {QStringLiteral("Thumbs.db"), QStringLiteral(".svn")};
    // Threads compressing blocks; 0 takes one per core. The output does not depend on it.
    int threads = 0;
};

class CramfsBuilder
{
public:
    explicit CramfsBuilder(CramfsOptions options = {});

    // Builds the image of sourceDir into outputFile. 0 written; -1 failed (errorString says
    // why, and nothing is left at outputFile).
    int build(const QString &sourceDir, const QString &outputFile);

    // Builds the image of sourceDir in memory; empty on failure.
    QByteArray buildImage(const QString &sourceDir);

    // The listing of the last build, one line per entry as mkcramfs prints it.
    const QByteArray &listing() const { return m_listing; }
    // Inodes written (root included) and data blocks compressed by the last build.
    uint32_t fileCount() const { return m_fileCount; }
    uint32_t blockCount() const { return m_blockCount; }
    // Lossy events of the last build (names cut, sizes clamped, entries skipped), once each.
    const QStringList &warnings() const { return m_warnings; }
    const QString &errorString() const { return m_error; }

private:
    CramfsOptions m_options;
    QByteArray m_listing;
    uint32_t m_fileCount = 0;
    uint32_t m_blockCount = 0;
    QStringList m_warnings;
    QString m_error;
};

// One-shot form of CramfsBuilder::build.
int buildCramfsImage(const QString &sourceDir, const QString &outputFile);

// One entry of an image, as a reader sees it.
struct CramfsEntry
{
    QByteArray path; // "dir/name", no leading slash
    uint32_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t size = 0;
    uint32_t offset = 0; // byte offset of the entries (directory) or block table (file)
    QByteArray content;  // regular files: the decompressed data
};

// Reads an image back: checks magic, flags, size and CRC, walks every directory and
// decompresses every file. False with the reason in error when anything is off.
bool readCramfsImage(const QByteArray &image, QList<CramfsEntry> *entries, QString *error);

} // namespace quillon::logo
