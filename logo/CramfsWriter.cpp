#include "logo/CramfsWriter.h"

#include "logo/ByteWriter.h"
#include "platform/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <zlib.h>

#include <dirent.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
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

// A file name for a message: printable ASCII as it is, every other byte as \xNN.
QString printableName(const QByteArray &raw)
{
    QString name;
    for (const char c : raw) {
        const uchar byte = uchar(c);
        if (byte >= 0x20 && byte < 0x7F)
            name += QLatin1Char(c);
        else
            name += QString::asprintf("\\x%02X", unsigned(byte));
    }
    return name;
}

// Everything one image needs while it is built.
// Where an image goes: appended in order, with the few bytes known only later (block tables,
// directory offsets, superblock) written back in place.
class ImageSink
{
public:
    virtual ~ImageSink() = default;
    virtual bool append(const char *data, qint64 size) = 0;
    virtual bool overwrite(qint64 at, const char *data, qint64 size) = 0;
    virtual QString errorString() const = 0;
};

class MemorySink : public ImageSink
{
public:
    explicit MemorySink(QByteArray &image) : m_image(image) {}
    bool append(const char *data, qint64 size) override
    {
        m_image.append(data, qsizetype(size));
        return true;
    }
    bool overwrite(qint64 at, const char *data, qint64 size) override
    {
        std::memcpy(m_image.data() + at, data, size_t(size));
        return true;
    }
    QString errorString() const override { return {}; }

private:
    QByteArray &m_image;
};

class FileSink : public ImageSink
{
public:
    explicit FileSink(QFile &file) : m_file(file) {}
    bool append(const char *data, qint64 size) override { return m_file.write(data, size) == size; }
    bool overwrite(qint64 at, const char *data, qint64 size) override
    {
        const qint64 end = m_file.pos();
        return m_file.seek(at) && m_file.write(data, size) == size && m_file.seek(end);
    }
    QString errorString() const override { return m_file.errorString(); }

private:
    QFile &m_file;
};

// Up to kMaxBlocksPerSegment blocks of one file are read and compressed as one piece of
// work; the workers run only a few pieces ahead of the writer, which bounds the memory in
// flight (about 64 KiB a piece). Large pieces keep the hand-overs, each a wake-up of another
// thread, rare next to the compression; a small image is cut finer, so that every thread gets
// a share of it.
constexpr uint32_t kMaxBlocksPerSegment = 16;
constexpr uint32_t kMinBlocksPerSegment = 2;
constexpr uint32_t kSegmentsPerThread = 8;
constexpr int kSegmentsAheadPerWorker = 1;

struct Segment
{
    const Entry *file = nullptr;
    uint32_t firstBlock = 0;
    uint32_t blocks = 0;
};

// Reads and compresses the files' blocks on worker threads, a bounded number of segments
// ahead of the writer, and hands them over in file order: the image is written as it is
// compressed and never held whole, and its bytes do not depend on the thread count.
class BlockPipeline
{
public:
    struct Slot
    {
        std::vector<char> output;    // the segment's compressed blocks, one after the other
        std::vector<uint32_t> sizes; // compressed size of each block
        QString error;
        bool ready = false;
    };

    BlockPipeline(std::vector<Segment> segments, int threads)
        : m_segments(std::move(segments)), m_slots(size_t(threads > 0 ? kSegmentsAheadPerWorker * threads + 2 : 1))
    {
        for (int t = 0; t < threads; ++t)
            m_workers.emplace_back([this] { work(); });
    }

    ~BlockPipeline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_canClaim.notify_all();
        for (std::thread &t : m_workers)
            t.join();
    }

    // The next segment in order, once compressed; release() it before taking another.
    const Slot &take()
    {
        Slot &slot = m_slots[m_taken % m_slots.size()];
        if (m_workers.empty()) {
            // Without workers the writer compresses in place.
            if (!m_inlineWorker)
                m_inlineWorker = std::make_unique<Worker>();
            compress(m_segments[m_taken], slot, *m_inlineWorker);
            return slot;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_writerWaiting = true;
        m_isReady.wait(lock, [&] { return slot.ready; });
        m_writerWaiting = false;
        return slot;
    }

    void release()
    {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_slots[m_taken % m_slots.size()].ready = false;
            ++m_taken;
            wake = m_workersWaiting > 0;
        }
        if (wake)
            m_canClaim.notify_all();
    }

private:
    // What one thread keeps from segment to segment: one zlib stream, reset per block (the
    // same bytes as compress2 at level 9, same window and memory level, without setting up
    // zlib's state for every block), and the file it last read, left open for its next piece.
    struct Worker
    {
        z_stream stream{};
        bool ok;
        const Entry *file = nullptr;
        QFile source;
        std::vector<char> input; // the piece being compressed: only its output waits for the writer
        Worker() { ok = deflateInit(&stream, Z_BEST_COMPRESSION) == Z_OK; }
        ~Worker()
        {
            if (ok)
                deflateEnd(&stream);
        }
    };

    void work()
    {
        Worker worker;
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                ++m_workersWaiting;
                m_canClaim.wait(lock, [&] {
                    return m_stop || m_claimed >= m_segments.size() || m_claimed < m_taken + m_slots.size();
                });
                --m_workersWaiting;
                if (m_stop || m_claimed >= m_segments.size())
                    return;
                index = m_claimed++;
            }
            Slot &slot = m_slots[index % m_slots.size()];
            compress(m_segments[index], slot, worker);
            bool wake;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                slot.ready = true;
                // Only the segment the writer waits for is worth waking it.
                wake = m_writerWaiting && index == m_taken;
            }
            if (wake)
                m_isReady.notify_one();
        }
    }

    static void compress(const Segment &segment, Slot &slot, Worker &worker)
    {
        slot.error.clear();
        slot.sizes.clear();
        const qint64 start = qint64(segment.firstBlock) * cramfs::kBlockSize;
        const qint64 length = std::min<qint64>(qint64(segment.blocks) * cramfs::kBlockSize, segment.file->size - start);
        std::vector<char> &input = worker.input;
        input.resize(size_t(length));
        QFile &file = worker.source;
        if (worker.file != segment.file) {
            file.close();
            file.setFileName(segment.file->sourcePath);
            worker.file = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? segment.file : nullptr;
        }
        if (!worker.file || !file.seek(start)) {
            slot.error = text("cannot read %1: %2").arg(segment.file->sourcePath, file.errorString());
            worker.file = nullptr;
            return;
        }
        if (file.read(input.data(), length) != length) {
            slot.error =
                text("cannot read %1: %2").arg(segment.file->sourcePath, text("file changed while it was read"));
            worker.file = nullptr;
            return;
        }
        if (!worker.ok) {
            slot.error = text("compression failed");
            return;
        }
        const size_t bound = compressBound(cramfs::kBlockSize);
        slot.output.resize(size_t(segment.blocks) * bound);
        z_stream &stream = worker.stream;
        char *out = slot.output.data();
        for (qint64 at = 0; at < length; at += cramfs::kBlockSize) {
            stream.next_in = reinterpret_cast<Bytef *>(input.data() + at);
            stream.avail_in = uInt(std::min<qint64>(cramfs::kBlockSize, length - at));
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = uInt(bound);
            if (deflateReset(&stream) != Z_OK || deflate(&stream, Z_FINISH) != Z_STREAM_END) {
                slot.error = text("compression failed");
                return;
            }
            const uint32_t size = uint32_t(bound - stream.avail_out);
            slot.sizes.push_back(size);
            out += size;
        }
    }

    std::vector<Segment> m_segments;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_workers;
    std::unique_ptr<Worker> m_inlineWorker;
    std::mutex m_mutex;
    std::condition_variable m_canClaim;
    std::condition_variable m_isReady;
    size_t m_claimed = 0; // segments handed to workers
    size_t m_taken = 0;   // segments consumed by the writer
    int m_workersWaiting = 0;
    bool m_writerWaiting = false;
    bool m_stop = false;
};

// Everything one image needs while it is built.
class ImageBuild
{
public:
    ImageBuild(const CramfsOptions &options, QByteArray &listing, QStringList &warnings)
        : m_options(options), m_listing(listing), m_warnings(warnings)
    {
    }

    // Scans the folder and finds identical files; then write() streams the image.
    bool prepare(const QString &sourceDir, QString &error);
    bool write(ImageSink &sink, uint32_t &fileCount, uint32_t &blockCount, QString &error);

private:
    void warnOnce(const QString &text)
    {
        if (!m_warnings.contains(text))
            m_warnings.append(text);
    }
    bool scan(const QString &dirPath, Entry &dir);
    bool findIdenticalFiles();
    void collectFiles(Entry &dir, std::vector<Entry *> &files);
    bool writeDirectories(Entry &root, ByteWriter &out);
    bool writeData(Entry &dir);
    bool writeFile(Entry &file);
    bool append(const char *data, qint64 size);
    bool appendZeros(qint64 count);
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

    Entry m_root;
    std::vector<Entry *> m_files; // regular files in tree order
    // While the image is written: the superblock and directory area (kept in memory until the
    // end, when the file offsets in it are known), the sink behind them, and the CRC and
    // length of everything after them.
    QByteArray m_head;
    ImageSink *m_sink = nullptr;
    BlockPipeline *m_pipeline = nullptr;
    qint64 m_position = 0;
    uLong m_tailCrc = 0;
    std::vector<char> m_fileData; // one file's block table and blocks, reused
};

bool ImageBuild::scan(const QString &dirPath, Entry &dir)
{
    // The names as the file system holds them, byte for byte: a listing through QString would
    // turn a name that is not UTF-8 into another one that does not exist.
    std::vector<std::pair<QByteArray, QString>> sorted;
    {
        const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(QFile::encodeName(dirPath).constData()),
                                                          ::closedir);
        if (!folder) {
            m_error = text("cannot read folder %1").arg(dirPath);
            return false;
        }
        while (const dirent *item = ::readdir(folder.get())) {
            const QByteArray raw(item->d_name);
            if (raw == "." || raw == "..")
                continue;
            const QString name = QString::fromUtf8(raw);
            // Devices read the names as UTF-8; any other bytes would show as a different name.
            if (name.toUtf8() != raw) {
                m_error = text("file name is not UTF-8: %1/%2").arg(dirPath, printableName(raw));
                return false;
            }
            sorted.emplace_back(raw, name);
        }
    }
    // Byte-wise order: the sorted-directories flag promises strcmp order, which no locale may
    // change.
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
        if (info.isSymLink()) {
            warnOnce(text("symbolic link left out: %1").arg(path));
            continue;
        }
        if (!info.isDir() && !info.isFile()) {
            warnOnce(text("special file (FIFO, device or socket) left out: %1").arg(path));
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

void ImageBuild::collectFiles(Entry &dir, std::vector<Entry *> &files)
{
    for (auto &child : dir.children) {
        if (child->isDirectory)
            collectFiles(*child, files);
        else
            files.push_back(child.get());
    }
}

namespace {

// Streams a file's first size bytes through fn(data, length) in pieces.
template <typename Fn> bool readInPieces(const QString &path, qint64 size, QString &error, Fn fn)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = text("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    std::vector<char> piece(64 * 1024);
    for (qint64 done = 0; done < size;) {
        const qint64 want = std::min<qint64>(qint64(piece.size()), size - done);
        if (file.read(piece.data(), want) != want) {
            error = text("cannot read %1: %2").arg(path, text("file changed while it was read"));
            return false;
        }
        if (!fn(piece.data(), want))
            return true;
        done += want;
    }
    return true;
}

bool sameContent(const Entry &a, const Entry &b, bool &same, QString &error)
{
    QFile other(b.sourcePath);
    if (!other.open(QIODevice::ReadOnly)) {
        error = text("cannot read %1: %2").arg(b.sourcePath, other.errorString());
        return false;
    }
    std::vector<char> theirs(64 * 1024);
    same = true;
    bool readFailed = false;
    const bool ok = readInPieces(a.sourcePath, a.size, error, [&](const char *data, qint64 length) {
        if (other.read(theirs.data(), length) != length) {
            readFailed = true;
            return false;
        }
        same = std::memcmp(data, theirs.data(), size_t(length)) == 0;
        return same;
    });
    if (readFailed) {
        error = text("cannot read %1: %2").arg(b.sourcePath, text("file changed while it was read"));
        return false;
    }
    return ok;
}

} // namespace

// Tree order (each folder before its next sibling): a later file equal to an earlier one
// shares the earlier file's data. Only files whose size another file has are read here, a
// piece at a time.
bool ImageBuild::findIdenticalFiles()
{
    QHash<uint32_t, int> sizes;
    for (const Entry *file : m_files) {
        if (file->size > 0)
            ++sizes[file->size];
    }
    QHash<QByteArray, std::vector<const Entry *>> seen;
    for (Entry *file : m_files) {
        if (file->size == 0 || sizes.value(file->size) < 2)
            continue;
        uLong crc = crc32(0, nullptr, 0);
        if (!readInPieces(file->sourcePath, file->size, m_error, [&crc](const char *data, qint64 length) {
                crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(length));
                return true;
            }))
            return false;
        const QByteArray key = QByteArray::number(file->size) + ':' + QByteArray::number(uint(crc));
        auto &candidates = seen[key];
        for (const Entry *earlier : candidates) {
            bool same = false;
            if (!sameContent(*earlier, *file, same, m_error))
                return false;
            if (same) {
                file->same = earlier;
                break;
            }
        }
        if (file->same)
            m_sizeBound -= file->size;
        else
            candidates.push_back(file);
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

bool ImageBuild::append(const char *data, qint64 size)
{
    if (!m_sink->append(data, size)) {
        m_error = text("cannot write the image: %1").arg(m_sink->errorString());
        return false;
    }
    m_position += size;
    return true;
}

bool ImageBuild::appendZeros(qint64 count)
{
    static const char zeros[cramfs::kBlockSize] = {};
    m_tailCrc = crc32(m_tailCrc, reinterpret_cast<const Bytef *>(zeros), uInt(count));
    return append(zeros, count);
}

bool ImageBuild::writeData(Entry &dir)
{
    for (auto &child : dir.children) {
        if (child->isDirectory) {
            if (!writeData(*child))
                return false;
            continue;
        }
        ByteWriter head(m_head);
        if (child->same) {
            child->dataOffset = child->same->dataOffset;
            if (!patchOffset(head, *child, child->dataOffset))
                return false;
            continue;
        }
        if (child->size == 0)
            continue;
        child->dataOffset = uint32_t(m_position);
        if (!patchOffset(head, *child, m_position) || !writeFile(*child))
            return false;
    }
    return true;
}

// The block table, then the compressed blocks as the pipeline hands them over, gathered in
// memory and written in one piece once the table is known: no seek back, one write a file.
bool ImageBuild::writeFile(Entry &file)
{
    const uint32_t blocks = blocksOf(file.size);
    std::vector<char> &data = m_fileData;
    data.assign(size_t(blocks) * 4, '\0');
    for (uint32_t done = 0; done < blocks;) {
        const BlockPipeline::Slot &slot = m_pipeline->take();
        if (!slot.error.isEmpty()) {
            m_error = slot.error;
            return false;
        }
        const char *compressed = slot.output.data();
        size_t length = 0;
        for (const uint32_t size : slot.sizes) {
            length += size;
            const uint32_t end = uint32_t(m_position + qint64(data.size() + length));
            const char le[4] = {char(end & 0xFF), char(end >> 8 & 0xFF), char(end >> 16 & 0xFF),
                                char(end >> 24 & 0xFF)};
            std::memcpy(data.data() + size_t(done) * 4, le, 4);
            ++done;
        }
        data.insert(data.end(), compressed, compressed + length);
        m_pipeline->release();
    }
    // The end rounded up to a multiple of 4.
    data.resize(data.size() + size_t((4 - (m_position + qint64(data.size())) % 4) % 4), '\0');
    m_tailCrc = crc32(m_tailCrc, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size()));
    m_blocks += blocks;
    return append(data.data(), qint64(data.size()));
}

bool ImageBuild::prepare(const QString &sourceDir, QString &error)
{
    const QFileInfo rootInfo(sourceDir);
    if (!rootInfo.isDir()) {
        error = text("%1 is not a folder").arg(sourceDir);
        return false;
    }
    m_root.isDirectory = true;
    // The root keeps its own permissions.
    m_root.mode = kTypeDirectory | permissionBits(rootInfo.permissions());
    if (!scan(sourceDir, m_root)) {
        error = m_error;
        return false;
    }
    collectFiles(m_root, m_files);
    if (!findIdenticalFiles()) {
        error = m_error;
        return false;
    }
    const qint64 bound = (m_sizeBound + cramfs::kBlockSize - 1) / cramfs::kBlockSize * cramfs::kBlockSize;
    if (bound > cramfs::kMaxImageSize) {
        error = text("folder too large for a cramfs image");
        return false;
    }
    return true;
}

bool ImageBuild::write(ImageSink &sink, uint32_t &fileCount, uint32_t &blockCount, QString &error)
{
    int threads = m_options.threads > 0 ? m_options.threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, 64);
    uint32_t totalBlocks = 0;
    for (const Entry *file : m_files) {
        if (!file->same)
            totalBlocks += blocksOf(file->size);
    }
    const uint32_t perSegment =
        std::clamp(totalBlocks / (kSegmentsPerThread * uint32_t(threads)), kMinBlocksPerSegment, kMaxBlocksPerSegment);
    std::vector<Segment> segments;
    for (const Entry *file : m_files) {
        if (file->same || file->size == 0)
            continue;
        const uint32_t blocks = blocksOf(file->size);
        for (uint32_t b = 0; b < blocks; b += perSegment)
            segments.push_back({file, b, std::min(perSegment, blocks - b)});
    }
    // A few blocks are compressed faster than threads start.
    if (segments.size() < 2 || totalBlocks < 16)
        threads = 0;
    BlockPipeline pipeline(std::move(segments), threads);
    m_pipeline = &pipeline;
    m_sink = &sink;

    ByteWriter head(m_head);
    head.putZeros(cramfs::kSuperblockSize); // filled in last
    if (!writeDirectories(m_root, head) || !append(m_head.constData(), m_head.size()) || !writeData(m_root) ||
        !appendZeros((cramfs::kBlockSize - m_position % cramfs::kBlockSize) % cramfs::kBlockSize)) {
        error = m_error;
        return false;
    }
    if (m_position > cramfs::kMaxImageSize) {
        error = text("folder too large for a cramfs image");
        return false;
    }

    QByteArray super;
    ByteWriter sb(super);
    sb.putLe32(cramfs::kMagic);
    sb.putLe32(uint32_t(m_position));
    sb.putLe32(cramfs::kFlags);
    sb.putLe32(0); // future
    sb.putBytes("Compressed ROMFS", 16);
    sb.putLe32(0); // CRC, computed with this field zero
    sb.putLe32(0); // edition
    sb.putLe32(m_blocks);
    sb.putLe32(m_inodes);
    sb.putFixedText("Compressed", 16);
    // Root inode: no name, its entries start right after the superblock.
    sb.putLe32(m_root.mode & ((1u << cramfs::kModeWidth) - 1));
    sb.putLe32(m_root.size);
    sb.putLe32(uint32_t(cramfs::kSuperblockSize >> 2) << cramfs::kNameLenWidth);
    m_head.replace(0, super.size(), super);
    const uLong headCrc = crc32(0, reinterpret_cast<const Bytef *>(m_head.constData()), uInt(m_head.size()));
    const uLong crc = crc32_combine(headCrc, m_tailCrc, z_off_t(m_position - m_head.size()));
    head.patchLe32(cramfs::kCrcOffset, uint32_t(crc));
    if (!sink.overwrite(0, m_head.constData(), m_head.size())) {
        error = text("cannot write the image: %1").arg(sink.errorString());
        return false;
    }
    fileCount = m_inodes;
    blockCount = m_blocks;
    return true;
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
    QByteArray image;
    MemorySink sink(image);
    if (!build.prepare(sourceDir, m_error) || !build.write(sink, m_fileCount, m_blockCount, m_error))
        return {};
    return image;
}

int CramfsBuilder::build(const QString &sourceDir, const QString &outputFile)
{
    m_listing.clear();
    m_warnings.clear();
    m_fileCount = 0;
    m_blockCount = 0;
    // Refused before any work: nothing is read or listed for an output that is not written.
    m_error = platform::outputPathRefusal(outputFile);
    if (!m_error.isEmpty())
        return -1;
    ImageBuild build(m_options, m_listing, m_warnings);
    if (!build.prepare(sourceDir, m_error))
        return -1;
    // Written through a ".part" file renamed into place, so a failed build never leaves a
    // half image under the real name. No disk sync, as for every working file.
    const QString partial = outputFile + QStringLiteral(".part");
    // A new file of our own: whatever sits under the ".part" name (a link too) goes first.
    QFile::remove(partial);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_error = text("cannot write %1: %2").arg(outputFile, file.errorString());
        return -1;
    }
    FileSink sink(file);
    bool ok = build.write(sink, m_fileCount, m_blockCount, m_error);
    if (ok && !file.flush()) {
        m_error = text("cannot write %1: %2").arg(outputFile, file.errorString());
        ok = false;
    }
    file.close();
    if (ok) {
        QFile::remove(outputFile);
        if (!QFile::rename(partial, outputFile)) {
            m_error = text("cannot write %1").arg(outputFile);
            ok = false;
        }
    }
    if (!ok) {
        QFile::remove(partial);
        return -1;
    }
    return 0;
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
