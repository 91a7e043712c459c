// The floor of any program that writes the logo package byte for byte as quillonctl does, as a
// whole process: it links Qt Core and creates the application object (quillonctl's start-up),
// reads the pictures, deflates every 4096-byte block at zlib level 9 on every core (what
// byte identity with mkfs.cramfs pins), then deflates the compressed blocks once more in one
// stream at zlib's default level (the zip member, which can start only when the image and its
// checksums are whole). It checks no picture, writes no file and builds no header, so a real
// writer cannot be faster.
//
// Usage: bench_package_floor PICTURE...

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 4096;

struct Block
{
    const char *data;
    int size;
    std::vector<Bytef> out;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList paths = QCoreApplication::arguments().mid(1);
    std::vector<QByteArray> pictures;
    std::vector<Block> blocks;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        pictures.push_back(file.readAll());
    }
    for (const QByteArray &picture : pictures) {
        for (qsizetype at = 0; at < picture.size(); at += kBlock)
            blocks.push_back({picture.constData() + at, int(std::min<qsizetype>(kBlock, picture.size() - at)), {}});
    }

    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            z_stream stream{};
            deflateInit(&stream, Z_BEST_COMPRESSION);
            for (size_t first; (first = next.fetch_add(8)) < blocks.size();) {
                for (size_t b = first; b < std::min(first + 8, blocks.size()); ++b) {
                    Block &block = blocks[b];
                    block.out.resize(compressBound(kBlock));
                    deflateReset(&stream);
                    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.data));
                    stream.avail_in = uInt(block.size);
                    stream.next_out = block.out.data();
                    stream.avail_out = uInt(block.out.size());
                    deflate(&stream, Z_FINISH);
                    block.out.resize(block.out.size() - stream.avail_out);
                }
            }
            deflateEnd(&stream);
        });
    }
    for (std::thread &worker : workers)
        worker.join();

    std::vector<Bytef> image;
    for (const Block &block : blocks)
        image.insert(image.end(), block.out.begin(), block.out.end());
    std::vector<Bytef> member(compressBound(uLong(image.size())));
    z_stream zip{};
    deflateInit2(&zip, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zip.next_in = image.data();
    zip.avail_in = uInt(image.size());
    zip.next_out = member.data();
    zip.avail_out = uInt(member.size());
    const int result = deflate(&zip, Z_FINISH);
    deflateEnd(&zip);
    std::printf("%zu blocks, image %zu bytes, member %zu bytes\n", blocks.size(), image.size(),
                member.size() - zip.avail_out);
    return result == Z_STREAM_END ? 0 : 1;
}
