// Helpers of bench/logo/run.sh: makes the benchmark inputs and times the decoders in one
// process, ours and the peer taking turns; timing commands print table rows
// "name | ours | peer | ours/peer" (wall median with quartiles, and CPU median, in ms).
//   logo_bench tree DIR                      the large folder: 500 files, about 19 MB
//   logo_bench gif FILE WIDTH HEIGHT FRAMES  a GIF written by giflib (real LZW)
//   logo_bench decode-gif FILE N LABEL       ours (pixels kept, and check mode) against giflib
//   logo_bench decode-jpeg FILE N LABEL      the check's JPEG decode against a decode to pixels
//   logo_bench pictures DIR                  full-size logos: boot.jpg about 100 KB (800x480),
//                                            videoLoss.gif about 70 KB, blind.gif about 20 KB
//   logo_bench cramfs-floor DIR N            the cramfs writer against its floor: zlib level 9
//                                            on the same blocks on every core, without I/O

#include "PictureFactory.h"
#include "logo/CramfsWriter.h"
#include "logo/LogoPicture.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <time.h>
#include <zlib.h>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The large folder: 500 files, about 19 MB, in seven folders. Text-like, incompressible,
// sparse and patterned files take turns, and every tenth file repeats an earlier one, so the
// writer's sharing of identical files is part of the work.
int makeTree(const QString &dir)
{
    std::mt19937 random(42);
    qint64 total = 0;
    std::vector<QByteArray> kept;
    for (int n = 0; n < 500; ++n) {
        QByteArray data;
        if (n % 10 == 9) {
            data = kept[size_t(random() % kept.size())];
        } else {
            const int kind = n % 4;
            const int size = 1000 + int(random() % 75000);
            data = QByteArray(size, '\0');
            for (int i = 0; i < size; ++i) {
                if (kind == 0)
                    data[i] = char("the quick brown fox jumps over the lazy dog\n"[(i + n) % 44]);
                else if (kind == 1)
                    data[i] = char(random());
                else if (kind == 2)
                    data[i] = (i % 97 == 0) ? char(random()) : '\0';
                else
                    data[i] = char((i * 7 + (i >> 9)) & 0xFF);
            }
            kept.push_back(data);
        }
        if (!writeBytes(QStringLiteral("%1/d%2/f%3.bin").arg(dir).arg(n % 7).arg(n), data))
            return 1;
        total += data.size();
    }
    std::printf("500 files, %lld bytes\n", static_cast<long long>(total));
    return 0;
}

// A GIF written by giflib (real LZW: growing code sizes, a full table, repeated strings):
// smooth shading with some noise, as a photo-like logo has.
int makeGif(const QString &path, int width, int height, int frames)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return 1;
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {GifByteType(i), GifByteType(255 - i), GifByteType((i * 3) & 0xFF)};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    std::mt19937 random(7);
    for (int f = 0; f < frames; ++f) {
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double v = 128 + 60 * std::sin((x + f * 13) / 37.0) + 60 * std::cos((y - f * 7) / 23.0);
                line[size_t(x)] = GifPixelType((int(v) + int(random() % 3)) & 0xFF);
            }
            EGifPutLine(gif, line.data(), width);
        }
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    std::printf("%dx%d, %d frames, %lld bytes\n", width, height, frames,
                static_cast<long long>(QFileInfo(path).size()));
    return 0;
}

// Full-size logos, the same bytes on every run: a noisy 800x480 boot logo at the quality that
// brings it nearest to 100 KB, and two photo-like GIFs written by giflib.
int makePictures(const QString &dir)
{
    QDir().mkpath(dir);
    QByteArray boot;
    quillon::logo::testing::JpegParams params;
    params.width = 800;
    params.height = 480;
    params.seed = 11;
    for (int quality = 5; quality <= 100; quality += 1) {
        params.quality = quality;
        const QByteArray jpeg = quillon::logo::testing::makeJpeg(params);
        if (jpeg.size() > 102400)
            break;
        boot = jpeg;
    }
    if (boot.isEmpty() || !writeBytes(dir + QStringLiteral("/boot.jpg"), boot))
        return 1;
    std::printf("boot.jpg %lld bytes (quality %d)\n", static_cast<long long>(boot.size()), params.quality - 1);
    return makeGif(dir + QStringLiteral("/videoLoss.gif"), 320, 298, 1) ||
           makeGif(dir + QStringLiteral("/blind.gif"), 200, 128, 1);
}

struct Memory
{
    const QByteArray *data;
    qsizetype at;
};

int readMemory(GifFileType *gif, GifByteType *buffer, int length)
{
    auto *m = static_cast<Memory *>(gif->UserData);
    const int n = int(std::min<qsizetype>(length, m->data->size() - m->at));
    std::memcpy(buffer, m->data->constData() + m->at, size_t(n));
    m->at += n;
    return n;
}

// Median and spread (first and third quartile) of wall times, and the median CPU time of the
// thread, in milliseconds: on a loaded machine the CPU time still compares the work done.
struct Figure
{
    double median, low, high, cpu;
};

double at(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double i = q * double(values.size() - 1);
    const size_t k = size_t(i);
    const double next = k + 1 < values.size() ? values[k + 1] : values[k];
    return (values[k] + (i - double(k)) * (next - values[k])) * 1e3;
}

struct Samples
{
    std::vector<double> wall, cpu;
    Figure figure() const { return {at(wall, 0.5), at(wall, 0.25), at(wall, 0.75), at(cpu, 0.5)}; }
};

// Two rows, wall and CPU time; ratio = ours / peer (below 1: ours is faster).
void printRows(const QString &name, const Figure &ours, const Figure &peer)
{
    const QByteArray n = name.toUtf8();
    std::printf("%s, wall ms | %.2f (%.2f-%.2f) | %.2f (%.2f-%.2f) | %.2f\n", n.constData(), ours.median, ours.low,
                ours.high, peer.median, peer.low, peer.high, ours.median / peer.median);
    std::printf("%s, cpu ms | %.2f | %.2f | %.2f\n", n.constData(), ours.cpu, peer.cpu, ours.cpu / peer.cpu);
}

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename Fn> void sample(Samples &samples, Fn fn)
{
    const double cpu0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    samples.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    samples.cpu.push_back(threadCpuSeconds() - cpu0);
}

// Decodes a GIF held in memory RUNS times with ours (keeping pixels, and counting only, as the
// check does) and with giflib's DGifSlurp, the three taking turns; prints two table rows.
int decodeGifs(const QString &path, int runs, const char *label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    Samples ours, counted, giflib;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        sample(ours, [&] { ok = ok && quillon::logo::decodeGifBytes(data).has_value(); });
        sample(counted, [&] {
            ok = ok && quillon::logo::decodeGifBytes(data, quillon::logo::kMaxKeptPixels,
                                                     quillon::logo::DecodeMode::CountOnly)
                           .has_value();
        });
        sample(giflib, [&] {
            Memory memory{&data, 0};
            int error = 0;
            GifFileType *gif = DGifOpen(&memory, readMemory, &error);
            ok = ok && gif && DGifSlurp(gif) == GIF_OK;
            if (gif)
                DGifCloseFile(gif, &error);
        });
    }
    if (!ok)
        return 1;
    const Figure peer = giflib.figure();
    printRows(
        QStringLiteral("GIF decode vs giflib, %1, pixels kept (goal: wall ratio <= 0.90)").arg(QLatin1String(label)),
        ours.figure(), peer);
    printRows(QStringLiteral("GIF check vs giflib, %1, check mode (no pixels) (goal: wall ratio <= 0.50)")
                  .arg(QLatin1String(label)),
              counted.figure(), peer);
    return 0;
}

// The check's JPEG decode (no pixels kept) against the full decode to pixels it replaced.
int decodeJpeg(const QString &path, int runs, const char *label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    Samples counted, kept;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        sample(counted, [&] {
            ok = ok && quillon::logo::readJpegBytes(data, quillon::logo::PixelRgb555, quillon::logo::kMaxKeptPixels,
                                                    quillon::logo::DecodeMode::CountOnly)
                           .has_value();
        });
        sample(kept, [&] { ok = ok && quillon::logo::readJpegBytes(data).has_value(); });
    }
    if (!ok)
        return 1;
    printRows(QStringLiteral("JPEG check decode vs decode to pixels, %1 (goal: wall ratio <= 0.50)")
                  .arg(QLatin1String(label)),
              counted.figure(), kept.figure());
    return 0;
}

double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The cramfs writer's floor. Byte identity with mkfs.cramfs pins the work to zlib level 9 on
// every 4096-byte block of every distinct file; nothing can do that faster than every core
// deflating the blocks, already in memory, with one stream each reset per block. The writer
// (reading the folder, sharing identical files, the CRC and the written image included) is
// timed against that, the two taking turns; the CPU time is the process's, all threads.
int cramfsFloor(const QString &dir, int runs)
{
    QByteArray blocks; // the distinct files' data, each padded to whole blocks
    std::vector<int> sizes;
    QSet<QByteArray> seen;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray data = file.readAll();
        if (data.isEmpty() || seen.contains(data))
            continue;
        seen.insert(data);
        for (qsizetype at = 0; at < data.size(); at += 4096) {
            const int n = int(std::min<qsizetype>(4096, data.size() - at));
            sizes.push_back(n);
            blocks.append(data.constData() + at, n);
            blocks.append(QByteArray(4096 - n, '\0'));
        }
    }
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<uint64_t> compressed{0};
    auto floor = [&] {
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        compressed = 0;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                z_stream stream{};
                deflateInit(&stream, Z_BEST_COMPRESSION);
                std::vector<Bytef> out(compressBound(4096));
                uint64_t bytes = 0;
                // Eight blocks a claim, as the writer hands out work.
                for (size_t first; (first = next.fetch_add(8)) < sizes.size();) {
                    for (size_t b = first; b < std::min(first + 8, sizes.size()); ++b) {
                        deflateReset(&stream);
                        stream.next_in = reinterpret_cast<Bytef *>(blocks.data() + b * 4096);
                        stream.avail_in = uInt(sizes[b]);
                        stream.next_out = out.data();
                        stream.avail_out = uInt(out.size());
                        deflate(&stream, Z_FINISH);
                        bytes += out.size() - stream.avail_out;
                    }
                }
                deflateEnd(&stream);
                compressed += bytes;
            });
        }
        for (std::thread &w : workers)
            w.join();
    };
    QTemporaryDir out;
    const QString image = out.filePath(QStringLiteral("image.cramfs"));
    Samples writer, floorSamples;
    bool ok = true;
    auto timed = [](Samples &samples, auto fn) {
        const double cpu0 = processCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        samples.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        samples.cpu.push_back(processCpuSeconds() - cpu0);
    };
    for (int r = 0; r < runs && ok; ++r) {
        auto writeImage = [&] { ok = ok && quillon::logo::buildCramfsImage(dir, image) == 0; };
        if (r % 2 == 0) {
            timed(writer, writeImage);
            timed(floorSamples, floor);
        } else {
            timed(floorSamples, floor);
            timed(writer, writeImage);
        }
    }
    if (!ok)
        return 1;
    std::printf("# cramfs floor: %zu blocks of %d distinct files, %d threads, %llu bytes compressed, "
                "image %lld bytes\n",
                sizes.size(), int(seen.size()), threads, static_cast<unsigned long long>(compressed.load()),
                static_cast<long long>(QFileInfo(image).size()));
    printRows(QStringLiteral("cramfs writer vs its floor (level-9 deflate of the same blocks on every core, no I/O), "
                             "large folder (goal: wall ratio <= 1.15)"),
              writer.figure(), floorSamples.figure());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "tree") == 0)
        return makeTree(QString::fromLocal8Bit(argv[2]));
    if (argc >= 6 && std::strcmp(argv[1], "gif") == 0)
        return makeGif(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc >= 5 && std::strcmp(argv[1], "decode-gif") == 0)
        return decodeGifs(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), argv[4]);
    if (argc >= 5 && std::strcmp(argv[1], "decode-jpeg") == 0)
        return decodeJpeg(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), argv[4]);
    if (argc >= 3 && std::strcmp(argv[1], "pictures") == 0)
        return makePictures(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "cramfs-floor") == 0)
        return cramfsFloor(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: logo_bench tree DIR | gif FILE WIDTH HEIGHT FRAMES | decode-gif FILE RUNS LABEL |"
                         " decode-jpeg FILE RUNS LABEL | pictures DIR | cramfs-floor DIR RUNS\n");
    return 2;
}
