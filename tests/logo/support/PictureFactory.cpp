/*
 * Builds test pictures in memory. makeJpeg and makeDemoJpeg fill an interleaved 8-bit sample
 * buffer with seeded noise, a gradient or a ring-and-bar drawing, and pass it to compressJpeg,
 * which runs libjpeg into a heap buffer and copies the result out. makeGif writes a GIF stream
 * byte by byte from GifParams, using tableBits to pad colour tables to a power-of-two entry count.
 * lzwSubBlocks encodes each frame's pixels: it packs codes through BitWriter and cuts them into
 * sub-blocks. padJpegTo grows a JPEG to an exact size, and writeFile saves any result.
 */
#include "PictureFactory.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <random>

#include <jpeglib.h>

namespace quillon::logo::testing {

namespace {

// samples must hold height rows of width * components bytes each, row after row; components 1
// selects greyscale, 4 selects CMYK and any other value selects RGB.
QByteArray compressJpeg(int width, int height, int components, int quality, bool progressive,
                        const std::vector<uint8_t> &samples)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Errors go through libjpeg's standard error manager, whose default handling ends the process
    // instead of returning here.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer itself; once compression finishes, buffer and size
    // describe the whole stream, and buffer is released with free() below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    // The colour space must be set before jpeg_set_defaults, because the defaults are derived from
    // it.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each row starts at next_scanline * width * components; for example, width 16 with 3
        // components puts row 2 at offset 96. The const_cast only satisfies libjpeg's non-const
        // row type.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied out before the libjpeg buffer is freed.
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    free(buffer);
    return out;
}

// Packs variable-width codes least-significant bit first, which is the order GIF LZW data uses.
// m_bits holds the m_count bits not yet written, and each put flushes every whole byte. Afterwards
// fewer than 8 bits remain, so a 13-bit code still fits in 32 bits.
class BitWriter
{
public:
    // Example: put(4, 3) and then put(1, 3) leave m_bits = 0b001100 with m_count 6, and no byte is
    // written yet.
    void put(int code, int size)
    {
        m_bits |= uint32_t(code) << m_count;
        m_count += size;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish()
    {
        // Any last partial byte is written with its unused high bits set to zero.
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    uint32_t m_bits = 0;
    int m_count = 0;
};

// Writes the low 16 bits of value, low byte first.
void putLe16(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8 & 0xFF));
}

// Returns the smallest bits for which 2 << bits RGB entries can hold the given number of bytes,
// which is the value GIF stores in its packed size field. For example, 12 bytes: bits 0 gives 6
// bytes, which is too few, and bits 1 gives 12, so the result is 1 (4 entries).
int tableBits(size_t bytes)
{
    // 2 << bits entries of 3 bytes.
    int bits = 0;
    while ((size_t(2) << bits) * 3 < bytes)
        ++bits;
    return bits;
}

} // namespace

QByteArray makeJpeg(const JpegParams &params)
{
    std::vector<uint8_t> samples(size_t(params.width) * size_t(params.height) * size_t(params.components));
    // A nonzero seed fills every sample with the low byte of mt19937 output, so the same seed
    // always gives the same picture.
    std::mt19937 random(params.seed);
    for (int y = 0; y < params.height; ++y) {
        for (int x = 0; x < params.width; ++x) {
            for (int c = 0; c < params.components; ++c) {
                const size_t i = (size_t(y) * size_t(params.width) + size_t(x)) * size_t(params.components) + size_t(c);
                samples[i] = params.seed ? uint8_t(random())
                                         : uint8_t((x * 255 / std::max(1, params.width - 1) + c * 60 + y) & 0xFF);
            }
        }
    }
    return compressJpeg(params.width, params.height, params.components, params.quality, params.progressive, samples);
}

QByteArray makeDemoJpeg(int width, int height, uint32_t background, uint32_t accent, int quality)
{
    std::vector<uint8_t> samples(size_t(width) * size_t(height) * 3);
    const int cx = width / 2, cy = height / 2, radius = std::min(width, height) / 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - cx, dy = y - cy;
            const bool ring = std::abs(dx * dx + dy * dy - radius * radius) < radius * 12;
            const bool bar =
                y > height * 3 / 4 && y < height * 3 / 4 + height / 30 && x > width / 5 && x < width * 4 / 5;
            const uint32_t colour = ring || bar ? accent : background;
            // The background gets brighter toward the bottom by 0 up to 39, clamped to 255. The
            // ring and the bar stay flat.
            const int shade = (y * 40) / std::max(1, height);
            uint8_t *p = samples.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            p[0] = uint8_t(std::clamp(int(colour >> 16 & 0xFF) + (ring || bar ? 0 : shade), 0, 255));
            p[1] = uint8_t(std::clamp(int(colour >> 8 & 0xFF) + (ring || bar ? 0 : shade), 0, 255));
            p[2] = uint8_t(std::clamp(int(colour & 0xFF) + (ring || bar ? 0 : shade), 0, 255));
        }
    }
    return compressJpeg(width, height, 3, quality, false, samples);
}

// Inserts COM segments (marker FF FE) right after the 2-byte SOI. Each segment takes 4 bytes of
// marker and length plus a payload of length - 2 bytes. If the JPEG already has at least size
// bytes, it comes back unchanged.
QByteArray padJpegTo(const QByteArray &jpeg, qsizetype size)
{
    qsizetype missing = size - jpeg.size();
    QByteArray segments;
    while (missing > 0) {
        // A segment is 4 to 65537 bytes; never leave a remainder of 1 to 3.
        qsizetype take = std::min<qsizetype>(missing, 65537);
        // Example: 65539 missing bytes would first take 65537 and leave 2, which is too small for
        // any segment. take drops to 65533 instead, which leaves 6 bytes for a final segment.
        if (missing - take > 0 && missing - take < 4)
            take -= 4;
        // The length field counts itself and the payload but not the marker, so a take of 65537
        // gives the largest length, 65535.
        const qsizetype length = take - 2;
        segments.append(char(0xFF));
        segments.append(char(0xFE));
        segments.append(char(length >> 8 & 0xFF));
        segments.append(char(length & 0xFF));
        segments.append(length - 2, 'x');
        missing -= take;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// clear is 2^minCodeSize, end is clear + 1, and every code is minCodeSize + 1 bits wide. After a
// clear, the decoder adds one table entry for each literal after the first. perClear = clear - 2
// literals keeps its next free code below 2^codeSize, so the width never grows. For example,
// minCodeSize 2 gives clear 4, 3-bit codes and a clear before every 2 pixels.
QByteArray lzwSubBlocks(const std::vector<uint8_t> &pixels, int minCodeSize, bool endCode)
{
    // Literal codes only, with a clear code before the table would widen the codes: simple,
    // valid LZW that every decoder must read.
    const int clear = 1 << minCodeSize;
    const int codeSize = minCodeSize + 1;
    const int perClear = std::max(1, clear - 2);
    BitWriter bits;
    int sinceClear = perClear;
    for (uint8_t pixel : pixels) {
        if (sinceClear == perClear) {
            bits.put(clear, codeSize);
            sinceClear = 0;
        }
        // The mask keeps each literal below the clear code; for example, with minCodeSize 2 an
        // index of 6 is written as 2.
        bits.put(pixel & (clear - 1), codeSize);
        ++sinceClear;
    }
    // With no pixels, a clear code is still written, so the data holds more than the optional end
    // code.
    if (pixels.empty())
        bits.put(clear, codeSize);
    if (endCode)
        bits.put(clear + 1, codeSize);
    const QByteArray data = bits.finish();
    QByteArray out;
    // Sub-blocks are a length byte followed by up to 255 data bytes, and a zero-length block ends
    // the data. For example, 600 bytes become blocks of 255, 255 and 90, then 0.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray chunk = data.mid(at, 255);
        out.append(char(chunk.size()));
        out.append(chunk);
    }
    out.append('\0');
    return out;
}

QByteArray makeGif(const GifParams &params)
{
    QByteArray out = params.version87 ? "GIF87a" : "GIF89a";
    putLe16(out, params.width);
    putLe16(out, params.height);
    const bool global = !params.globalTable.empty();
    // In the packed byte, 0x80 flags a global table, 0x70 is the colour resolution and the low 3
    // bits give the table size from tableBits.
    out.append(char(global ? 0x80 | 0x70 | tableBits(params.globalTable.size()) : 0x70));
    out.append('\0'); // background
    out.append('\0'); // aspect
    if (global) {
        out.append(reinterpret_cast<const char *>(params.globalTable.data()), qsizetype(params.globalTable.size()));
        // The table is padded with zero bytes up to the full 2 << bits entries that the size field
        // announces.
        out.append((size_t(2) << tableBits(params.globalTable.size())) * 3 - params.globalTable.size(), '\0');
    }
    if (params.loop) {
        // Application extension: introducer, label, block size 11, the 11-byte identifier, and a
        // 3-byte sub-block with id 1. The loop count 0 and a terminator follow.
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        putLe16(out, 0);
        out.append('\0');
    }
    if (params.comment)
        out.append("\x21\xFE\x05hello\x00", 9);
    for (const GifFrame &frame : params.frames) {
        // A graphic control extension is written only when a delay or a transparent index is asked
        // for; its flag byte sets bit 0 only for transparency.
        if (frame.delay > 0 || frame.transparent >= 0) {
            out.append("\x21\xF9\x04", 3);
            out.append(char(frame.transparent >= 0 ? 1 : 0));
            putLe16(out, frame.delay);
            out.append(char(std::max(0, frame.transparent)));
            out.append('\0');
        }
        out.append(char(0x2C));
        putLe16(out, frame.left);
        putLe16(out, frame.top);
        putLe16(out, frame.width);
        putLe16(out, frame.height);
        const bool local = !frame.localTable.empty();
        // The packed byte uses 0x80 for a local table, the low 3 bits for its size and 0x40 for
        // interlacing.
        out.append(char((local ? 0x80 | tableBits(frame.localTable.size()) : 0) | (frame.interlaced ? 0x40 : 0)));
        if (local) {
            out.append(reinterpret_cast<const char *>(frame.localTable.data()), qsizetype(frame.localTable.size()));
            out.append((size_t(2) << tableBits(frame.localTable.size())) * 3 - frame.localTable.size(), '\0');
        }
        out.append(char(frame.minCodeSize));
        // The header byte above records minCodeSize as given, but the encoder is capped at 12, so
        // codes are at most 13 bits.
        out.append(lzwSubBlocks(frame.pixels, std::min(frame.minCodeSize, 12), frame.endCode));
    }
    if (params.trailer)
        out.append(char(0x3B));
    return out;
}

// minCodeSize becomes the smallest value of at least 2 for which 2^minCodeSize covers colours. For
// example, colours 5 gives 3. Pixels are stored row by row.
GifFrame diagonalFrame(int width, int height, int colours)
{
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.minCodeSize = 2;
    while ((1 << frame.minCodeSize) < colours)
        ++frame.minCodeSize;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.pixels.push_back(uint8_t((x + y) % colours));
    return frame;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Returns true only if the file opened and every byte was written; QFile closes the file when
    // it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace quillon::logo::testing
