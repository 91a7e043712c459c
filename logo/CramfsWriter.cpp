#include "logo/CramfsWriter.h"
#include "logo/FileWrite.h"

#include "logo/ByteWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace quillon::logo {

namespace {

constexpr uint32_t kTypeDirectory = 0040000;
constexpr uint32_t kTypeRegular = 0100000;
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kAllPermissions = 0777;
// Each block may grow a little under zlib; the bound also covers the table entry.
constexpr qint64 kBoundPerBlock = 30;

struct Entry
{
    QByteArray name;
    uint32_t mode = 0;
    uint32_t size = 0;
    bool isDirectory = false;
    QString sourcePath; // regular files with data
    std::vector<std::unique_ptr<Entry>> children;
    const Entry *same = nullptr; // earlier identical file whose data this one shares
    qsizetype inodeAt = -1;      // image position of this entry's inode
    uint32_t dataOffset = 0;
    QByteArray data;                    // file content while the image is built
    std::vector<QByteArray> compressed; // compressed blocks while the image is built
};

uint32_t permissionBits(QFile::Permissions p)
{
    uint32_t mode = 0;
    mode |= (p & QFile::ReadOwner) ? 0400 : 0;
    mode |= (p & QFile::WriteOwner) ? 0200 : 0;
    mode |= (p & QFile::ExeOwner) ? 0100 : 0;
    mode |= (p & QFile::ReadGroup) ? 040 : 0;
    mode |= (p & QFile::WriteGroup) ? 020 : 0;
    mode |= (p & QFile::ExeGroup) ? 010 : 0;
    mode |= (p & QFile::ReadOther) ? 04 : 0;
    mode |= (p & QFile::WriteOther) ? 02 : 0;
    mode |= (p & QFile::ExeOther) ? 01 : 0;
    return mode;
}

qsizetype paddedNameLength(qsizetype length)
{
    return (length + 3) & ~qsizetype(3);
}

uint32_t blocksOf(uint32_t size)
{
    return size == 0 ? 0 : (size - 1) / cramfs::kBlockSize + 1;
}

// Cuts a name to what an inode can hold without splitting a UTF-8 character; false when the
// name is not UTF-8 at the cut.
bool cutName(QByteArray &name)
{
    qsizetype length = cramfs::kMaxNameLength;
    // The first byte cut off must not be a continuation byte.
    while ((uchar(name.at(length)) & 0xC0) == 0x80) {
        --length;
        if (length == 0 || uchar(name.at(length)) < 0x80)
            return false;
    }
    name.truncate(length);
    return true;
}

// Diagnostics for the trace and quillonctl; the operator sees the caller's status text.
QString text(const char *message)
{
    return QString::fromUtf8(message);
}

// Everything one image needs while it is built.
class ImageBuild
{
public:
    ImageBuild(const CramfsOptions &options, QByteArray &listing, QStringList &warnings)
        : m_options(options), m_listing(listing), m_warnings(warnings)
    {
    }

    QByteArray run(const QString &sourceDir, uint32_t &fileCount, uint32_t &blockCount, QString &error);

private:
    void warnOnce(const QString &text)
    {
        if (!m_warnings.contains(text))
            m_warnings.append(text);
    }
    bool scan(const QString &dirPath, Entry &dir);
    bool readContents(Entry &dir);
    void findIdenticalFiles(Entry &dir, QHash<QByteArray, std::vector<const Entry *>> &seen);
    bool compressAll(Entry &root);
    void collectUnique(Entry &dir, std::vector<Entry *> &files);
    bool writeDirectories(Entry &root, ByteWriter &out);
    bool writeData(Entry &dir, ByteWriter &out);
    bool putInode(ByteWriter &out, const Entry &entry);
    bool patchOffset(ByteWriter &out, const Entry &entry, qsizetype offset);
    void listEntry(const Entry &entry);

    const CramfsOptions &m_options;
    QByteArray &m_listing;
    QStringList &m_warnings;
    QString m_error;
    qint64 m_sizeBound = cramfs::kSuperblockSize;
    uint32_t m_inodes = 1; // the root
    uint32_t m_blocks = 0;
};

bool ImageBuild::scan(const QString &dirPath, Entry &dir)
{
    const QDir folder(dirPath);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Byte-wise order of the names as the file system holds them: the sorted-directories
    // flag promises strcmp order, which no locale may change.
    std::vector<std::pair<QByteArray, QString>> sorted;
    sorted.reserve(size_t(names.size()));
    for (const QString &name : names)
        sorted.emplace_back(QFile::encodeName(name), name);
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    qsizetype entriesLength = 0;
    for (const auto &[raw, name] : sorted) {
        if (m_options.skipNames.contains(name))
            continue;
        if (raw.size() > cramfs::kMaxSourceNameLength) {
            // The rest of this folder is left out, as an unreadable folder would be.
            warnOnce(text("name longer than %1 bytes, rest of folder %2 skipped")
                         .arg(cramfs::kMaxSourceNameLength)
                         .arg(dirPath));
            break;
        }
        const QString path = dirPath + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.isSymLink() || !(info.isDir() || info.isFile())) {
            warnOnce(text("not a file or folder, skipped: %1").arg(path));
            continue;
        }
        auto entry = std::make_unique<Entry>();
        entry->name = raw;
        if (entry->name.size() > cramfs::kMaxNameLength) {
            if (!cutName(entry->name)) {
                warnOnce(text("name cannot be cut at a character boundary, rest of folder %1 skipped").arg(dirPath));
                break;
            }
            warnOnce(text("names longer than %1 bytes were cut").arg(cramfs::kMaxNameLength));
        }
        const qsizetype direntLength = cramfs::kInodeSize + paddedNameLength(entry->name.size());
        m_sizeBound += direntLength;
        entriesLength += direntLength;
        if (info.isDir()) {
            entry->isDirectory = true;
            entry->mode = kTypeDirectory | permissionBits(info.permissions()) | kAllPermissions;
            if (!scan(path, *entry))
                return false;
        } else {
            entry->mode = kTypeRegular | permissionBits(info.permissions()) | kAllPermissions;
            qint64 size = info.size();
            if (size > 0) {
                if (size > qint64(cramfs::kMaxFileSize)) {
                    warnOnce(text("files larger than %1 bytes were cut").arg(cramfs::kMaxFileSize));
                    size = cramfs::kMaxFileSize;
                }
                entry->sourcePath = path;
                entry->size = uint32_t(size);
                m_sizeBound += kBoundPerBlock * blocksOf(entry->size) + size + 3;
            }
        }
        dir.children.push_back(std::move(entry));
    }
    if (entriesLength > qint64(cramfs::kMaxFileSize)) {
        m_error = text("folder %1 has too many entries for a cramfs directory").arg(dirPath);
        return false;
    }
    dir.size = uint32_t(entriesLength);
    return true;
}

bool ImageBuild::readContents(Entry &dir)
{
    for (auto &child : dir.children) {
        if (child->isDirectory) {
            if (!readContents(*child))
                return false;
        } else if (child->size > 0) {
            QFile file(child->sourcePath);
            if (!file.open(QIODevice::ReadOnly)) {
                m_error = text("cannot read %1: %2").arg(child->sourcePath, file.errorString());
                return false;
            }
            child->data = file.read(child->size);
            if (child->data.size() != qsizetype(child->size)) {
                m_error = text("cannot read %1: %2").arg(child->sourcePath, text("file changed while it was read"));
                return false;
            }
        }
    }
    return true;
}

// Tree order (each folder before its next sibling): a later file equal to an earlier one
// shares the earlier file's data.
void ImageBuild::findIdenticalFiles(Entry &dir, QHash<QByteArray, std::vector<const Entry *>> &seen)
{
    for (auto &child : dir.children) {
        if (child->isDirectory) {
            findIdenticalFiles(*child, seen);
            continue;
        }
        if (child->size == 0)
            continue;
        QByteArray key = QByteArray::number(child->size) + ':' +
                         QByteArray::number(uint(crc32(0, reinterpret_cast<const Bytef *>(child->data.constData()),
                                                       uInt(child->data.size()))));
        auto &candidates = seen[key];
        for (const Entry *earlier : candidates) {
            if (earlier->data == child->data) {
                child->same = earlier;
                break;
            }
        }
        if (child->same) {
            child->data.clear();
            m_sizeBound -= child->size;
        } else {
            candidates.push_back(child.get());
        }
    }
}

void ImageBuild::collectUnique(Entry &dir, std::vector<Entry *> &files)
{
    for (auto &child : dir.children) {
        if (child->isDirectory)
            collectUnique(*child, files);
        else if (child->size > 0 && !child->same)
            files.push_back(child.get());
    }
}

// Blocks are independent, so they are compressed on all cores first; the image is then laid
// out in order, which keeps the bytes identical whatever the thread count.
bool ImageBuild::compressAll(Entry &root)
{
    std::vector<Entry *> files;
    collectUnique(root, files);
    struct Job
    {
        Entry *file;
        uint32_t block;
    };
    std::vector<Job> jobs;
    for (Entry *file : files) {
        const uint32_t n = blocksOf(file->size);
        file->compressed.resize(n);
        for (uint32_t b = 0; b < n; ++b)
            jobs.push_back({file, b});
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&]() {
        // One stream per thread, reset per block: the same bytes as compress2 at level 9
        // (same window and memory level) without setting up zlib's state for every block.
        z_stream stream{};
        if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) {
            failed = true;
            return;
        }
        std::vector<Bytef> out(compressBound(cramfs::kBlockSize));
        for (size_t i = next++; i < jobs.size() && !failed; i = next++) {
            const Job &job = jobs[i];
            const qsizetype start = qsizetype(job.block) * cramfs::kBlockSize;
            const qsizetype length = std::min<qsizetype>(cramfs::kBlockSize, job.file->data.size() - start);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(job.file->data.constData() + start));
            stream.avail_in = uInt(length);
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            if (deflateReset(&stream) != Z_OK || deflate(&stream, Z_FINISH) != Z_STREAM_END) {
                failed = true;
                break;
            }
            job.file->compressed[job.block] =
                QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size() - stream.avail_out));
        }
        deflateEnd(&stream);
    };
    int threads = m_options.threads > 0 ? m_options.threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, 64);
    if (jobs.size() < 8)
        threads = 1;
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    if (failed) {
        m_error = text("compression failed");
        return false;
    }
    return true;
}

bool ImageBuild::putInode(ByteWriter &out, const Entry &entry)
{
    const uint32_t nameUnits = uint32_t(paddedNameLength(entry.name.size()) >> 2);
    if (entry.size > cramfs::kMaxFileSize || nameUnits >= (1u << cramfs::kNameLenWidth)) {
        m_error = text("entry does not fit a cramfs inode: %1").arg(QString::fromLocal8Bit(entry.name));
        return false;
    }
    // uid and gid are 0, so the image does not depend on who builds it.
    out.putLe32((entry.mode & ((1u << cramfs::kModeWidth) - 1)) | (0u << cramfs::kModeWidth));
    out.putLe32(entry.size | (0u << cramfs::kSizeWidth));
    out.putLe32(nameUnits); // the offset is patched in once known
    return true;
}

bool ImageBuild::patchOffset(ByteWriter &out, const Entry &entry, qsizetype offset)
{
    if ((offset & 3) || (offset >> 2) >= (qsizetype(1) << cramfs::kOffsetWidth)) {
        m_error = text("image too large for cramfs offsets");
        return false;
    }
    const uint32_t nameUnits = uint32_t(paddedNameLength(entry.name.size()) >> 2);
    out.patchLe32(entry.inodeAt + 8, nameUnits | uint32_t(offset >> 2) << cramfs::kNameLenWidth);
    return true;
}

void ImageBuild::listEntry(const Entry &entry)
{
    char size[16];
    std::snprintf(size, sizeof size, "%9d", int(entry.size));
    char line[64];
    std::snprintf(line, sizeof line, "%c %04o %s %5d:%-3d ", 'f', unsigned(entry.mode & ~kTypeMask), size, 0, 0);
    m_listing += line + entry.name + '\n';
}

// Directory entries: the root's first, then the non-empty subdirectories in the order of a
// stack (each directory's group pushed, the group reversed, the next popped), as mkcramfs.
bool ImageBuild::writeDirectories(Entry &root, ByteWriter &out)
{
    std::vector<Entry *> stack;
    Entry *dir = &root;
    m_listing += "root:\n";
    for (;;) {
        const size_t groupStart = stack.size();
        for (auto &child : dir->children) {
            child->inodeAt = out.position();
            if (!putInode(out, *child))
                return false;
            out.putBytes(child->name);
            out.padTo(4);
            ++m_inodes;
            listEntry(*child);
            if (child->isDirectory && !child->children.empty())
                stack.push_back(child.get());
        }
        std::reverse(stack.begin() + qsizetype(groupStart), stack.end());
        if (stack.empty())
            return true;
        dir = stack.back();
        stack.pop_back();
        if (!patchOffset(out, *dir, out.position()))
            return false;
        m_listing += dir->name + ":\n";
    }
}

bool ImageBuild::writeData(Entry &dir, ByteWriter &out)
{
    for (auto &child : dir.children) {
        if (child->isDirectory) {
            if (!writeData(*child, out))
                return false;
            continue;
        }
        if (child->same) {
            child->dataOffset = child->same->dataOffset;
            if (!patchOffset(out, *child, child->dataOffset))
                return false;
            continue;
        }
        if (child->size == 0)
            continue;
        child->dataOffset = uint32_t(out.position());
        if (!patchOffset(out, *child, out.position()))
            return false;
        const qsizetype table = out.position();
        const auto blocks = child->compressed.size();
        out.putZeros(qsizetype(blocks) * 4);
        for (size_t b = 0; b < blocks; ++b) {
            out.putBytes(child->compressed[b]);
            out.patchLe32(table + qsizetype(b) * 4, uint32_t(out.position()));
        }
        out.padTo(4);
        m_blocks += uint32_t(blocks);
        child->compressed.clear();
        child->data.clear();
    }
    return true;
}

QByteArray ImageBuild::run(const QString &sourceDir, uint32_t &fileCount, uint32_t &blockCount, QString &error)
{
    const QFileInfo rootInfo(sourceDir);
    if (!rootInfo.isDir()) {
        error = text("%1 is not a folder").arg(sourceDir);
        return {};
    }
    Entry root;
    root.isDirectory = true;
    // The root keeps its own permissions.
    root.mode = kTypeDirectory | permissionBits(rootInfo.permissions());
    if (!scan(sourceDir, root) || !readContents(root)) {
        error = m_error;
        return {};
    }
    QHash<QByteArray, std::vector<const Entry *>> seen;
    findIdenticalFiles(root, seen);
    qint64 bound = (m_sizeBound + cramfs::kBlockSize - 1) / cramfs::kBlockSize * cramfs::kBlockSize;
    if (bound > cramfs::kMaxImageSize) {
        error = text("folder too large for a cramfs image");
        return {};
    }
    if (!compressAll(root)) {
        error = m_error;
        return {};
    }

    QByteArray image;
    image.reserve(qsizetype(bound));
    ByteWriter out(image);
    out.putZeros(cramfs::kSuperblockSize); // filled in last
    if (!writeDirectories(root, out) || !writeData(root, out)) {
        error = m_error;
        return {};
    }
    out.padTo(cramfs::kBlockSize);
    if (image.size() > cramfs::kMaxImageSize) {
        error = text("folder too large for a cramfs image");
        return {};
    }

    QByteArray super;
    ByteWriter sb(super);
    sb.putLe32(cramfs::kMagic);
    sb.putLe32(uint32_t(image.size()));
    sb.putLe32(cramfs::kFlags);
    sb.putLe32(0); // future
    sb.putBytes("Compressed ROMFS", 16);
    sb.putLe32(0); // CRC, computed with this field zero
    sb.putLe32(0); // edition
    sb.putLe32(m_blocks);
    sb.putLe32(m_inodes);
    sb.putFixedText("Compressed", 16);
    // Root inode: no name, its entries start right after the superblock.
    sb.putLe32(root.mode & ((1u << cramfs::kModeWidth) - 1));
    sb.putLe32(root.size);
    sb.putLe32(uint32_t(cramfs::kSuperblockSize >> 2) << cramfs::kNameLenWidth);
    image.replace(0, super.size(), super);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(image.constData()), uInt(image.size()));
    out.patchLe32(cramfs::kCrcOffset, uint32_t(crc));

    fileCount = m_inodes;
    blockCount = m_blocks;
    return image;
}

bool readDirectory(const QByteArray &image, uint32_t offset, uint32_t size, const QByteArray &prefix, int depth,
                   QList<CramfsEntry> *entries, QString *error)
{
    if (depth > 64) {
        *error = QStringLiteral("directories nested too deep");
        return false;
    }
    const qint64 end = qint64(offset) + size;
    if (end > image.size()) {
        *error = QStringLiteral("directory outside the image");
        return false;
    }
    qint64 at = offset;
    while (at < end) {
        if (at + cramfs::kInodeSize > end) {
            *error = QStringLiteral("directory entry cut off");
            return false;
        }
        const uint32_t w0 = readLe32At(image, at), w1 = readLe32At(image, at + 4), w2 = readLe32At(image, at + 8);
        CramfsEntry e;
        e.mode = w0 & 0xFFFF;
        e.uid = w0 >> 16;
        e.size = w1 & cramfs::kMaxFileSize;
        e.gid = w1 >> 24;
        const uint32_t nameLength = (w2 & 0x3F) * 4;
        e.offset = (w2 >> 6) * 4;
        at += cramfs::kInodeSize;
        if (nameLength == 0 || at + nameLength > end) {
            *error = QStringLiteral("bad name length");
            return false;
        }
        QByteArray name = image.mid(at, nameLength);
        while (name.endsWith('\0'))
            name.chop(1);
        at += nameLength;
        e.path = prefix.isEmpty() ? name : prefix + '/' + name;
        if ((e.mode & kTypeMask) == kTypeDirectory) {
            entries->append(e);
            if (e.size && !readDirectory(image, e.offset, e.size, e.path, depth + 1, entries, error))
                return false;
            continue;
        }
        if (e.size) {
            const uint32_t n = blocksOf(e.size);
            qint64 blockStart = qint64(e.offset) + 4 * qint64(n);
            if (blockStart > image.size()) {
                *error = QStringLiteral("block table outside the image");
                return false;
            }
            for (uint32_t b = 0; b < n; ++b) {
                const qint64 blockEnd = readLe32At(image, e.offset + 4 * b);
                if (blockEnd < blockStart || blockEnd > image.size()) {
                    *error = QStringLiteral("bad block pointer");
                    return false;
                }
                QByteArray block(cramfs::kBlockSize, '\0');
                uLongf length = cramfs::kBlockSize;
                if (uncompress(reinterpret_cast<Bytef *>(block.data()), &length,
                               reinterpret_cast<const Bytef *>(image.constData() + blockStart),
                               uLong(blockEnd - blockStart)) != Z_OK) {
                    *error = QStringLiteral("block does not decompress: ") + QString::fromLocal8Bit(e.path);
                    return false;
                }
                e.content.append(block.constData(), qsizetype(length));
                blockStart = blockEnd;
            }
            if (e.content.size() != qsizetype(e.size)) {
                *error = QStringLiteral("file size differs from its data: ") + QString::fromLocal8Bit(e.path);
                return false;
            }
        }
        entries->append(e);
    }
    return true;
}

} // namespace

CramfsBuilder::CramfsBuilder(CramfsOptions options) : m_options(std::move(options)) {}

QByteArray CramfsBuilder::buildImage(const QString &sourceDir)
{
    m_listing.clear();
    m_warnings.clear();
    m_error.clear();
    m_fileCount = 0;
    m_blockCount = 0;
    ImageBuild build(m_options, m_listing, m_warnings);
    return build.run(sourceDir, m_fileCount, m_blockCount, m_error);
}

int CramfsBuilder::build(const QString &sourceDir, const QString &outputFile)
{
    const QByteArray image = buildImage(sourceDir);
    if (image.isEmpty())
        return -1;
    return writeWholeFile(outputFile, image, &m_error) ? 0 : -1;
}

int buildCramfsImage(const QString &sourceDir, const QString &outputFile)
{
    CramfsBuilder builder;
    return builder.build(sourceDir, outputFile);
}

bool readCramfsImage(const QByteArray &image, QList<CramfsEntry> *entries, QString *error)
{
    entries->clear();
    if (image.size() < cramfs::kSuperblockSize || readLe32At(image, 0) != cramfs::kMagic) {
        *error = QStringLiteral("not a cramfs image");
        return false;
    }
    if (readLe32At(image, 4) != uint32_t(image.size()) || image.size() % cramfs::kBlockSize) {
        *error = QStringLiteral("size field differs from the image length");
        return false;
    }
    if (readLe32At(image, 8) != cramfs::kFlags) {
        *error = QStringLiteral("unexpected flags");
        return false;
    }
    QByteArray copy = image;
    ByteWriter(copy).patchLe32(cramfs::kCrcOffset, 0);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(copy.constData()), uInt(copy.size()));
    if (uint32_t(crc) != readLe32At(image, cramfs::kCrcOffset)) {
        *error = QStringLiteral("CRC mismatch");
        return false;
    }
    const uint32_t rootSize = readLe32At(image, 68) & cramfs::kMaxFileSize;
    const uint32_t rootOffset = (readLe32At(image, 72) >> 6) * 4;
    return readDirectory(image, rootOffset, rootSize, {}, 0, entries, error);
}

} // namespace quillon::logo
