#include "logo/LogoPicture.h"

#include "platform/FileChecks.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace quillon::logo {

namespace {

// libjpeg's own working memory (progressive pictures keep every coefficient); beyond it the
// library fails cleanly instead of asking the system for gigabytes.
constexpr long kJpegMemoryLimit = 256L * 1024 * 1024;
// A GIF screen above this many pixels is decoded and checked without keeping its pixels.
constexpr int64_t kMaxGifCanvasPixels = int64_t(4096) * 4096;

uint16_t pack(int format, int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    if (format == PixelRgb565)
        return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    PictureFault fault = PictureFault::Damaged;
};

// Ends the decode: back to the reader's setjmp with the library's message and the fault.
[[noreturn]] void abortJpeg(j_common_ptr cinfo, PictureFault fault)
{
    auto *manager = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    manager->fault = fault;
    std::longjmp(manager->jump, 1);
}

// A fatal libjpeg error returns to the reader instead of ending the process.
void jpegFatalError(j_common_ptr cinfo)
{
    switch (cinfo->err->msg_code) {
    case JERR_NO_SOI:
        abortJpeg(cinfo, PictureFault::WrongFormat);
    case JERR_INPUT_EMPTY:
        abortJpeg(cinfo, PictureFault::EndsEarly);
    default:
        abortJpeg(cinfo, PictureFault::Damaged);
    }
}

// Warnings (damaged data the library works around, extra bytes) are not fatal and go to the
// trace, the first one only. A file that ends early is: the library would finish the picture
// with made-up data.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        abortJpeg(cinfo, PictureFault::EndsEarly);
    if (cinfo->err->num_warnings++ == 0) {
        char message[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, message);
        qDebug("jpeg: %s", message);
    }
}

// Bounds the scans: their number, and the blocks they decode together while the library
// reads a multi-scan file ahead of the output (the monitor runs once per row of blocks).
struct JpegProgress
{
    jpeg_progress_mgr pub;
    bool readingAhead = false;
    int64_t work = 0;
    int64_t budget = 0;
};

void jpegProgress(j_common_ptr cinfo)
{
    auto *decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto *progress = reinterpret_cast<JpegProgress *>(cinfo->progress);
    if (decompress->input_scan_number > kMaxJpegScans)
        abortJpeg(cinfo, PictureFault::TooManyScans);
    if (!progress->readingAhead)
        return;
    int64_t blocks = int64_t(decompress->MCUs_per_row) * decompress->blocks_in_MCU;
    // A scan of one component has as many rows of blocks per row of MCUs as it samples.
    if (decompress->comps_in_scan == 1 && decompress->cur_comp_info[0])
        blocks *= decompress->cur_comp_info[0]->v_samp_factor;
    progress->work += blocks;
    if (progress->work > progress->budget)
        abortJpeg(cinfo, PictureFault::TooMuchWork);
}

// Stores one decoded scanline of any component count as one row of the picture. Reads only
// the samples the library decoded: components * width of them.
void storeRow(DecodedPicture &picture, int format, const JSAMPLE *row, int width, int components)
{
    const size_t rowStart = picture.pixels.size();
    picture.pixels.resize(rowStart + size_t(picture.stride));
    uint8_t *out = picture.pixels.data() + rowStart;
    for (int x = 0; x < width; ++x) {
        const JSAMPLE *s = row + size_t(x) * size_t(components);
        int r, g, b;
        if (components >= 4) {
            // Adobe CMYK is stored inverted: the sample is 255 - ink.
            r = s[0] * s[3] / 255;
            g = s[1] * s[3] / 255;
            b = s[2] * s[3] / 255;
        } else if (components == 3) {
            r = s[0];
            g = s[1];
            b = s[2];
        } else {
            r = g = b = s[0];
        }
        if (format == PixelRgb888) {
            out[x * 3] = uint8_t(r);
            out[x * 3 + 1] = uint8_t(g);
            out[x * 3 + 2] = uint8_t(b);
        } else {
            const uint16_t value = pack(format, r, g, b);
            std::memcpy(out + x * 2, &value, 2);
        }
    }
}

} // namespace

namespace {

// Decodes from whatever source setSource gives the decompressor.
template <typename SetSource>
std::optional<DecodedPicture> decodeJpeg(SetSource setSource, int format, int64_t maxPixels, DecodeMode mode,
                                         PictureFault *fault)
{
    // Everything the error path touches exists before setjmp and is reached through pointers
    // that never change afterwards.
    auto picture = std::make_unique<DecodedPicture>();
    auto cinfo = std::make_unique<jpeg_decompress_struct>();
    auto manager = std::make_unique<JpegErrorManager>();
    auto progress = std::make_unique<JpegProgress>();
    cinfo->err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = jpegFatalError;
    manager->pub.emit_message = jpegEmitMessage;
    progress->pub.progress_monitor = jpegProgress;
    if (setjmp(manager->jump)) {
        qDebug("jpeg: %s", manager->message);
        jpeg_destroy_decompress(cinfo.get()); // safe on a zeroed, never created struct too
        if (fault)
            *fault = manager->fault;
        return std::nullopt;
    }
    jpeg_create_decompress(cinfo.get());
    cinfo->mem->max_memory_to_use = kJpegMemoryLimit;
    cinfo->progress = &progress->pub;
    setSource(cinfo.get());
    jpeg_read_header(cinfo.get(), TRUE);
    if (int64_t(cinfo->image_width) * int64_t(cinfo->image_height) > maxPixels) {
        qDebug("jpeg: %ux%u is too large", cinfo->image_width, cinfo->image_height);
        jpeg_destroy_decompress(cinfo.get());
        if (fault)
            *fault = PictureFault::TooLarge;
        return std::nullopt;
    }
    // Small pictures get the budget of a middling one: their scans cost next to nothing.
    int64_t blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
        blocks += int64_t(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
    progress->budget = kJpegScanWorkFactor * std::max<int64_t>(blocks, 64 * 1024);
    const bool keep = mode == DecodeMode::KeepPixels;
    if (!keep) {
        // Every coefficient is still entropy-decoded, so damage anywhere fails as before; at
        // an eighth of the size the inverse transform, upsampling and colour conversion that
        // would make the unwanted pixels cost next to nothing.
        cinfo->scale_num = 1;
        cinfo->scale_denom = 8;
    }
    // A multi-scan file is read whole here, every scan into the coefficient buffer.
    progress->readingAhead = true;
    jpeg_start_decompress(cinfo.get());
    progress->readingAhead = false;
    // The picture's own size, whatever the scale the scanlines come at.
    const int width = int(cinfo->image_width);
    const int components = cinfo->output_components;
    const int bytesPerPixel = format == PixelRgb888 ? 3 : 2;
    picture->width = width & ~1;
    picture->height = int32_t(cinfo->image_height);
    picture->format = format;
    picture->stride = width * bytesPerPixel;
    picture->framesDecoded = 1;
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo.get()), JPOOL_IMAGE,
                                                 JDIMENSION(cinfo->output_width) * JDIMENSION(components), 1);
    // The pixel rows grow with the scanlines actually decoded.
    while (cinfo->output_scanline < cinfo->output_height) {
        if (jpeg_read_scanlines(cinfo.get(), row, 1) != 1)
            break;
        if (keep)
            storeRow(*picture, format, row[0], width, components);
    }
    // Reads on to the end marker: a file cut after its last scan fails here.
    jpeg_finish_decompress(cinfo.get());
    jpeg_destroy_decompress(cinfo.get());
    return std::move(*picture);
}

} // namespace

std::optional<DecodedPicture> readJpegBytes(const QByteArray &data, int format, int64_t maxPixels, DecodeMode mode,
                                            PictureFault *fault)
{
    return decodeJpeg(
        [&data](j_decompress_ptr cinfo) {
            jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
                         static_cast<unsigned long>(data.size()));
        },
        format, maxPixels, mode, fault);
}

std::optional<DecodedPicture> readJpeg(const QString &path, int format, DecodeMode mode, PictureFault *fault)
{
    // The shutdown logo has no size limit: libjpeg reads the file as it decodes, so a huge
    // file never lands in memory whole.
    // A FIFO or a device in its place is refused at once rather than waited on.
    const std::unique_ptr<FILE, int (*)(FILE *)> file(
        platform::openRegularStdioFile(path, std::numeric_limits<qint64>::max()), std::fclose);
    if (!file) {
        std::fprintf(stderr, "open %s failed\n", QFile::encodeName(path).constData());
        if (fault)
            *fault = PictureFault::Unreadable;
        return std::nullopt;
    }
    return decodeJpeg([&file](j_decompress_ptr cinfo) { jpeg_stdio_src(cinfo, file.get()); }, format, kMaxKeptPixels,
                      mode, fault);
}

// ---- GIF --------------------------------------------------------------------------------

namespace {
constexpr int kMaxLzwCodeSize = 12;
constexpr int kLzwTableSize = 1 << kMaxLzwCodeSize; // 4096
constexpr size_t kLzwStackSize = kLzwTableSize + 1; // 4097

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
} // namespace

GifDecoder::GifDecoder(int64_t maxKeptPixels, DecodeMode mode)
    : m_maxKeptPixels(std::min(maxKeptPixels, kMaxGifCanvasPixels)), m_keepPixels(mode == DecodeMode::KeepPixels),
      m_prefix(kLzwTableSize), m_suffix(kLzwTableSize), m_length(kLzwTableSize), m_first(kLzwTableSize),
      m_where(kLzwTableSize), m_stack(kLzwStackSize)
{
}

GifDecoder::~GifDecoder() = default;

void GifDecoder::fail(const char *why, PictureFault fault)
{
    m_failure = why;
    m_fault = fault;
    m_state = State::Failed;
}

void GifDecoder::expect(State state, size_t bytes)
{
    m_state = state;
    m_need = bytes;
}

bool GifDecoder::feed(const uint8_t *data, size_t size)
{
    while (m_state != State::Done && m_state != State::Failed) {
        const uint8_t *p;
        std::vector<uint8_t> held;
        if (m_hold.empty() && size >= m_need) {
            p = data;
            data += m_need;
            size -= m_need;
        } else {
            const size_t take = std::min(m_need - m_hold.size(), size);
            m_hold.insert(m_hold.end(), data, data + take);
            data += take;
            size -= take;
            if (m_hold.size() < m_need)
                return true; // wait for more bytes
            held.swap(m_hold);
            p = held.data();
        }
        process(p);
    }
    return m_state != State::Failed;
}

void GifDecoder::process(const uint8_t *p)
{
    const size_t n = m_need;
    switch (m_state) {
    case State::Signature:
        if (std::memcmp(p, "GIF89a", 6) == 0)
            m_version = 89;
        else if (std::memcmp(p, "GIF87a", 6) == 0)
            m_version = 87;
        else
            return fail("not a GIF signature", PictureFault::WrongFormat);
        return expect(State::ScreenDescriptor, 7);

    case State::ScreenDescriptor: {
        DecodedPicture picture;
        picture.width = le16(p);
        picture.height = le16(p + 2);
        picture.stride = (2 * picture.width + 3) & ~3;
        m_picture = std::move(picture);
        if (p[4] & 0x80) {
            m_globalColours = 2 << (p[4] & 7);
            return expect(State::GlobalColourTable, size_t(m_globalColours) * 3);
        }
        return expect(State::BlockIntroducer, 1);
    }

    case State::GlobalColourTable:
        std::memcpy(m_globalTable, p, n);
        return expect(State::BlockIntroducer, 1);

    case State::BlockIntroducer:
        switch (p[0]) {
        case 0x3B:
            m_state = State::Done;
            return;
        case 0x21:
            return expect(State::ExtensionLabel, 2);
        case 0x2C:
            return expect(State::ImageDescriptor, 9);
        default:
            // Junk after a complete frame ends the file; before it, the file is broken.
            if (m_framesDone == 0)
                return fail("unknown block");
            m_state = State::Done;
            return;
        }

    case State::ExtensionLabel: {
        const size_t blockSize = p[1];
        if (blockSize == 0)
            return expect(State::BlockIntroducer, 1);
        if (p[0] == 0xF9)
            return expect(State::ControlExtension, blockSize);
        if (p[0] == 0xFF)
            return expect(State::ApplicationIdentifier, blockSize);
        return expect(State::SkipSubBlock, blockSize); // comments and unknown labels
    }

    case State::ControlExtension:
        if (n >= 4) {
            m_hasTransparency = p[0] & 1;
            m_delay = le16(p + 1); // kept, not used: the check looks at pictures, not timing
            m_transparentIndex = p[3];
        }
        return expect(State::SkipSubBlockSize, 1);

    case State::ApplicationIdentifier:
        if (n == 11 && (std::memcmp(p, "NETSCAPE2.0", 11) == 0 || std::memcmp(p, "ANIMEXTS1.0", 11) == 0))
            return expect(State::AnimationSubBlockSize, 1);
        return expect(State::SkipSubBlockSize, 1);

    case State::AnimationSubBlockSize:
        if (p[0] == 0)
            return expect(State::BlockIntroducer, 1);
        return expect(State::AnimationSubBlock, p[0]);

    case State::AnimationSubBlock:
        switch (p[0] & 7) {
        case 1:
            if (n >= 3)
                m_loopCount = le16(p + 1);
            break;
        case 2: // buffer size, ignored
            break;
        default:
            return fail("unknown animation sub-block");
        }
        return expect(State::AnimationSubBlockSize, 1);

    case State::SkipSubBlockSize:
        if (p[0] == 0)
            return expect(State::BlockIntroducer, 1);
        return expect(State::SkipSubBlock, p[0]);

    case State::SkipSubBlock:
        return expect(State::SkipSubBlockSize, 1);

    case State::ImageDescriptor: {
        m_left = le16(p);
        m_top = le16(p + 2);
        m_frameWidth = le16(p + 4);
        m_frameHeight = le16(p + 6);
        const uint8_t flags = p[8];
        DecodedPicture &picture = *m_picture;
        if (m_framesDone == 0 && !m_canvasTried &&
            (m_frameWidth > picture.width || m_frameHeight > picture.height || m_version == 87)) {
            // The first frame decides the screen when it does not fit (or the file is 87a).
            picture.width = m_frameWidth;
            picture.height = m_frameHeight;
            picture.stride = (2 * picture.width + 3) & ~3;
            m_left = m_top = 0;
        }
        if (m_frameWidth == 0 || m_frameHeight == 0) {
            m_frameWidth = picture.width;
            m_frameHeight = picture.height;
            if (m_frameWidth == 0 || m_frameHeight == 0)
                return fail("frame without size");
        }
        m_interlaced = flags & 0x40;
        if (flags & 0x80) {
            m_localColours = 2 << (flags & 7);
            return expect(State::LocalColourTable, size_t(m_localColours) * 3);
        }
        m_localColours = 0;
        if (m_globalColours == 0)
            return fail("frame without colour table");
        return expect(State::LzwStart, 1);
    }

    case State::LocalColourTable:
        std::memcpy(m_localTable, p, n);
        return expect(State::LzwStart, 1);

    case State::LzwStart:
        if (p[0] > kMaxLzwCodeSize)
            return fail("LZW code size above 12");
        startFrame();
        if (m_keepPixels) {
            // The frame's colours as 15-bit pixels; indexes past the table are black.
            const uint8_t *table = m_localColours ? m_localTable : m_globalTable;
            const int colours = m_localColours ? m_localColours : m_globalColours;
            for (int c = 0; c < 256; ++c)
                m_palette[c] = c < colours ? pack(PixelRgb555, table[3 * c], table[3 * c + 1], table[3 * c + 2]) : 0;
            const DecodedPicture &picture = *m_picture;
            m_linearCandidate = !m_interlaced && !m_hasTransparency && m_left == 0 && m_frameWidth == picture.width &&
                                picture.width % 2 == 0 && int64_t(m_top) + m_frameHeight <= picture.height;
        }
        m_minCodeSize = p[0];
        m_clearCode = 1 << m_minCodeSize;
        m_codeSize = m_minCodeSize + 1;
        m_codeMask = (1 << m_codeSize) - 1;
        m_available = m_clearCode + 2;
        m_oldCode = -1;
        m_bits = 0;
        m_bitCount = 0;
        std::fill(m_prefix.begin(), m_prefix.end(), 0);
        std::fill(m_length.begin(), m_length.end(), 0);
        // The roots: one byte each.
        std::fill(m_length.begin(), m_length.begin() + m_clearCode, 1);
        if (m_keepPixels) {
            std::fill(m_first.begin(), m_first.end(), 0);
            for (int i = 0; i < kLzwTableSize; ++i)
                m_suffix[size_t(i)] = i < m_clearCode ? uint8_t(i) : 0;
            for (int i = 0; i < m_clearCode; ++i)
                m_first[size_t(i)] = uint8_t(i);
        }
        return expect(State::ImageSubBlockSize, 1);

    case State::ImageSubBlockSize:
        if (p[0] == 0) {
            // Every frame gives all its rows, with or without an end code.
            if (m_rowsLeft > 0)
                return fail("frame data ends before the last row", PictureFault::EndsEarly);
            m_column = 0;
            ++m_framesDone;
            m_picture->framesDecoded = m_framesDone;
            m_hasTransparency = false; // a graphic control block governs one frame
            return expect(State::BlockIntroducer, 1);
        }
        return expect(State::ImageSubBlock, p[0]);

    case State::ImageSubBlock:
        expect(State::ImageSubBlockSize, 1);
        if (!m_frameEnded) {
            if (m_keepPixels)
                decodeLzw(p, n);
            else
                countLzw(p, n);
        }
        return;

    case State::Done:
    case State::Failed:
        return;
    }
}

void GifDecoder::startFrame()
{
    m_pass = 0;
    m_row = 0;
    m_column = 0;
    m_rowsLeft = m_frameHeight;
    m_frameEnded = false;
    m_linearCandidate = false;
    m_linear = false;
    m_position = 0;
    m_lastStart = 0;
    if (m_keepPixels)
        m_line.resize(size_t(m_frameWidth));
}

// The canvas row of the frame's top when this frame can go in as one run: decided at its
// first pixel, which is when the canvas is made.
uint16_t *GifDecoder::startLinear()
{
    m_linearCandidate = false;
    if (m_position != 0 || m_column != 0 || m_rowsLeft != m_frameHeight)
        return nullptr;
    uint16_t *row = canvasRow(m_top);
    m_linear = row != nullptr;
    return row;
}

bool GifDecoder::decodeLzw(const uint8_t *p, size_t size)
{
    // The decoder's state is copied into locals for the loop and back at the end: the strings
    // are stored through byte pointers, which may alias any member and would otherwise force
    // every member to be re-read after each byte written.
    uint16_t *const prefix = m_prefix.data();
    uint8_t *const suffix = m_suffix.data();
    uint16_t *const length = m_length.data();
    uint8_t *const first = m_first.data();
    uint8_t *const stackEnd = m_stack.data() + kLzwStackSize;
    const bool keep = m_keepPixels;
    const int clearCode = m_clearCode;
    const int endCode = clearCode + 1;
    const int32_t frameWidth = m_frameWidth;
    int codeSize = m_codeSize;
    uint32_t codeMask = uint32_t(m_codeMask);
    int available = m_available;
    int oldCode = m_oldCode;
    uint8_t firstChar = m_firstChar;
    uint32_t bits = uint32_t(m_bits); // never more than a code's bits between calls here
    int bitCount = m_bitCount;
    const char *failure = nullptr;
    PictureFault failureFault = PictureFault::Damaged;
    // Linear frames: the canvas from the frame's top row, and the pixels it takes.
    uint16_t *canvas = nullptr;
    if (m_linear)
        canvas = reinterpret_cast<uint16_t *>(m_picture->pixels.data()) + size_t(m_top) * size_t(frameWidth);
    const int64_t total = int64_t(frameWidth) * m_frameHeight;
    int64_t position = m_position;
    int64_t lastStart = m_lastStart;
    uint32_t *const where = m_where.data();
    const uint16_t *const palette = m_palette;
    // Puts count indexes at the linear position, as far as the frame reaches.
    auto putLinear = [&](const uint8_t *indexes, size_t count) {
        const size_t k = size_t(std::min<int64_t>(int64_t(count), total - position));
        uint16_t *out = canvas + position;
        for (size_t i = 0; i < k; ++i)
            out[i] = palette[indexes[i]];
        position += int64_t(k);
    };

    const uint8_t *const end = p + size;
    while (p < end && !failure) {
        bits |= uint32_t(*p++) << bitCount;
        bitCount += 8;
        while (bitCount >= codeSize) {
            const int code = int(bits & codeMask);
            bits >>= codeSize;
            bitCount -= codeSize;

            if (code == clearCode) {
                codeSize = m_minCodeSize + 1;
                codeMask = (1u << codeSize) - 1;
                available = clearCode + 2;
                oldCode = -1;
                continue;
            }
            if (code == endCode) {
                if (canvas ? position < total : m_rowsLeft > 0) {
                    failure = "end code before the last row";
                    failureFault = PictureFault::EndsEarly;
                } else {
                    m_frameEnded = true;
                    p = end;
                }
                break;
            }
            if (code >= kLzwTableSize) {
                // Only with a minimum code size of 12, whose codes are 13 bits wide.
                failure = "LZW code beyond the table";
                break;
            }
            if (!canvas && m_linearCandidate)
                canvas = startLinear();
            if (oldCode == -1) {
                firstChar = suffix[code];
                if (canvas) {
                    lastStart = position;
                    putLinear(&firstChar, 1);
                } else {
                    emitRun(keep ? &firstChar : nullptr, 1);
                }
                oldCode = code;
                continue;
            }

            // A code not yet in the table (K w K w K) is the previous string plus its first byte.
            const bool pending = code >= available;
            const int64_t previousStart = lastStart;
            const int base = pending ? oldCode : code;
            uint8_t newFirst;
            if (base < available && length[base] != 0) {
                // A known chain: its length and first byte are in the table, so the string is
                // written backwards straight into the row when it fits there.
                const size_t baseLength = length[base];
                const size_t n = baseLength + (pending ? 1 : 0);
                newFirst = first[base];
                if (canvas) {
                    const int64_t start = position;
                    if (position < total) {
                        // The string was written whole before: copy its pixels from there.
                        const int64_t from = pending ? lastStart : int64_t(where[base]);
                        if (baseLength == 1) {
                            const uint8_t bytes[2] = {suffix[base], firstChar};
                            putLinear(bytes, n);
                        } else if (from + int64_t(baseLength) <= position) {
                            const size_t k = size_t(std::min<int64_t>(int64_t(baseLength), total - position));
                            std::memcpy(canvas + position, canvas + from, k * 2);
                            position += int64_t(k);
                            if (pending && position < total)
                                canvas[position++] = palette[firstChar];
                        } else {
                            uint8_t *q = stackEnd;
                            if (pending)
                                *--q = firstChar;
                            int c = base;
                            while (c >= clearCode) {
                                *--q = suffix[c];
                                c = prefix[c];
                            }
                            *--q = suffix[c];
                            putLinear(q, n);
                        }
                    }
                    lastStart = start;
                } else if (keep && m_rowsLeft > 0) {
                    const bool inRow = n <= size_t(frameWidth - m_column);
                    uint8_t *const out = inRow ? m_line.data() + m_column : stackEnd - n;
                    uint8_t *q = out + n;
                    if (pending)
                        *--q = firstChar;
                    int c = base;
                    while (c >= clearCode) {
                        *--q = suffix[c];
                        c = prefix[c];
                    }
                    *--q = suffix[c];
                    if (inRow) {
                        m_column += int32_t(n);
                        if (m_column == frameWidth) {
                            flushRow();
                            nextRow();
                        }
                    } else {
                        emitRun(out, n);
                    }
                } else if (m_rowsLeft > 0 && n < size_t(frameWidth - m_column)) {
                    m_column += int32_t(n); // counting only, within the row
                } else {
                    emitRun(nullptr, n);
                }
            } else {
                // Any other chain is walked with every check: it may loop or run past the
                // stack in a broken file.
                uint8_t *q = stackEnd;
                size_t sp = 0;
                int c = code;
                if (pending) {
                    *--q = firstChar;
                    ++sp;
                    c = oldCode;
                }
                while (c >= clearCode) {
                    if (c == prefix[c]) {
                        failure = "LZW code refers to itself";
                        break;
                    }
                    *--q = suffix[c];
                    ++sp;
                    c = prefix[c];
                    if (sp >= kLzwStackSize) {
                        failure = "LZW output stack overflow";
                        break;
                    }
                }
                if (failure)
                    break;
                newFirst = suffix[c];
                *--q = newFirst;
                ++sp;
                if (canvas) {
                    lastStart = position;
                    putLinear(q, sp);
                } else {
                    emitRun(keep ? q : nullptr, sp);
                }
            }
            if (available < kLzwTableSize) {
                prefix[available] = uint16_t(oldCode);
                suffix[available] = newFirst;
                // The new string's length is known when its prefix's is.
                const bool known = oldCode < available && length[oldCode] != 0;
                length[available] = known ? uint16_t(length[oldCode] + 1) : 0;
                first[available] = known ? first[oldCode] : 0;
                // The previous string followed by this one's first byte, as written.
                where[available] = uint32_t(previousStart);
                ++available;
                if (available >= (1 << codeSize) && codeSize < kMaxLzwCodeSize) {
                    ++codeSize;
                    codeMask = (1u << codeSize) - 1;
                }
            }
            oldCode = code;
            firstChar = newFirst;
        }
    }

    m_codeSize = codeSize;
    m_codeMask = int(codeMask);
    m_available = available;
    m_oldCode = oldCode;
    m_firstChar = firstChar;
    m_bits = bits;
    m_bitCount = bitCount;
    if (canvas) {
        m_position = position;
        m_lastStart = lastStart;
        m_row = int32_t(position / frameWidth);
        m_column = int32_t(position % frameWidth);
        m_rowsLeft = m_frameHeight - position / frameWidth;
    }
    if (failure) {
        fail(failure, failureFault);
        return false;
    }
    return true;
}

// The check's LZW pass: every code is read and checked as decodeLzw does, and the same
// verdicts follow, but only the strings' lengths are tracked. The colour indexes and rows the
// check never looks at are not produced: the frame is a count of pixels, and a known string
// adds its length. Codes are taken from a 64-bit window filled up to eight bytes at a time.
bool GifDecoder::countLzw(const uint8_t *p, size_t size)
{
    uint16_t *const prefix = m_prefix.data();
    uint16_t *const length = m_length.data();
    const int clearCode = m_clearCode;
    const int endCode = clearCode + 1;
    const int64_t total = int64_t(m_frameWidth) * m_frameHeight;
    int codeSize = m_codeSize;
    uint64_t codeMask = uint64_t(m_codeMask);
    int available = m_available;
    int oldCode = m_oldCode;
    uint64_t bits = m_bits;
    int bitCount = m_bitCount;
    int64_t position = m_position;
    const char *failure = nullptr;
    PictureFault failureFault = PictureFault::Damaged;

    const uint8_t *const end = p + size;
    for (;;) {
        if (bitCount < codeSize) {
            if (end - p >= 8) {
                // Whole bytes that fit the window; the rest of the load is shifted out.
                uint64_t next;
                std::memcpy(&next, p, 8);
                next = qFromLittleEndian(next);
                bits |= next << bitCount;
                const int taken = (63 - bitCount) >> 3;
                p += taken;
                bitCount += taken * 8;
            } else {
                while (p < end && bitCount <= 56) {
                    bits |= uint64_t(*p++) << bitCount;
                    bitCount += 8;
                }
                if (bitCount < codeSize)
                    break;
            }
        }
        const int code = int(bits & codeMask);
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clearCode) {
            codeSize = m_minCodeSize + 1;
            codeMask = (uint64_t(1) << codeSize) - 1;
            available = clearCode + 2;
            oldCode = -1;
            continue;
        }
        if (code == endCode) {
            if (position < total) {
                failure = "end code before the last row";
                failureFault = PictureFault::EndsEarly;
            } else {
                m_frameEnded = true;
            }
            break;
        }
        if (code >= kLzwTableSize) {
            failure = "LZW code beyond the table";
            break;
        }
        if (oldCode == -1) {
            ++position;
            oldCode = code;
            continue;
        }
        // A code not yet in the table (K w K w K) is the previous string plus its first byte.
        const int pending = code >= available ? 1 : 0;
        const int base = pending ? oldCode : code;
        if (base < available && length[base] != 0) {
            position += length[base] + pending;
        } else {
            // Walked with every check, as decodeLzw walks it.
            size_t sp = size_t(pending);
            int c = base;
            while (c >= clearCode) {
                if (c == prefix[c]) {
                    failure = "LZW code refers to itself";
                    break;
                }
                ++sp;
                c = prefix[c];
                if (sp >= kLzwStackSize) {
                    failure = "LZW output stack overflow";
                    break;
                }
            }
            if (failure)
                break;
            position += int64_t(sp) + 1;
        }
        if (available < kLzwTableSize) {
            prefix[available] = uint16_t(oldCode);
            length[available] =
                oldCode < available && length[oldCode] != 0 ? uint16_t(length[oldCode] + 1) : uint16_t(0);
            ++available;
            if (available >= (1 << codeSize) && codeSize < kMaxLzwCodeSize) {
                ++codeSize;
                codeMask = (uint64_t(1) << codeSize) - 1;
            }
        }
        oldCode = code;
    }

    m_codeSize = codeSize;
    m_codeMask = int(codeMask);
    m_available = available;
    m_oldCode = oldCode;
    m_bits = bits;
    m_bitCount = bitCount;
    // Pixels past the frame's end are dropped, as the decoder drops them.
    m_position = std::min(position, total);
    const int64_t missing = total - m_position;
    m_rowsLeft = (missing + m_frameWidth - 1) / m_frameWidth;
    if (failure) {
        fail(failure, failureFault);
        return false;
    }
    return true;
}

uint16_t *GifDecoder::canvasRow(int32_t y)
{
    DecodedPicture &picture = *m_picture;
    if (!m_canvasTried) {
        // The canvas is made only once pixel data shows the picture is real, and only when it
        // is of a sane size.
        m_canvasTried = true;
        const int64_t pixels = int64_t(picture.width) * picture.height;
        if (pixels > 0 && pixels <= m_maxKeptPixels)
            picture.pixels.assign(size_t(picture.stride) * size_t(picture.height), 0);
    }
    if (picture.pixels.empty() || y < 0 || y >= picture.height)
        return nullptr;
    return reinterpret_cast<uint16_t *>(picture.pixels.data() + size_t(y) * size_t(picture.stride));
}

// Takes count colour indexes (nullptr when no pixels are kept) into the rows of the frame;
// indexes past the last row are dropped.
void GifDecoder::emitRun(const uint8_t *indexes, size_t count)
{
    while (count > 0 && m_rowsLeft > 0) {
        const size_t run = std::min(count, size_t(m_frameWidth - m_column));
        if (indexes) {
            std::memcpy(m_line.data() + m_column, indexes, run);
            indexes += run;
        }
        count -= run;
        m_column += int32_t(run);
        if (m_column == m_frameWidth) {
            if (indexes)
                flushRow();
            nextRow();
        }
    }
}

// Puts the filled part of the row into the canvas: the row and its clipping are worked out
// once per row, not per code.
void GifDecoder::flushRow()
{
    uint16_t *row = canvasRow(m_top + m_row);
    if (!row || m_left >= m_picture->width)
        return;
    const int32_t visible = std::min(m_column, m_picture->width - m_left);
    uint16_t *out = row + m_left;
    const uint8_t *line = m_line.data();
    if (!m_hasTransparency) {
        for (int32_t k = 0; k < visible; ++k)
            out[k] = m_palette[line[k]];
        return;
    }
    const uint8_t transparent = m_transparentIndex;
    for (int32_t k = 0; k < visible; ++k) {
        if (line[k] != transparent)
            out[k] = m_palette[line[k]];
    }
}

void GifDecoder::nextRow()
{
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    m_column = 0;
    --m_rowsLeft;
    if (!m_interlaced) {
        ++m_row;
        return;
    }
    m_row += kPassStep[m_pass];
    while (m_row >= m_frameHeight && m_pass < 3) {
        ++m_pass;
        m_row = kPassStart[m_pass];
    }
}

std::optional<DecodedPicture> GifDecoder::finish()
{
    // A file that ends before its trailer (or the junk that may stand for it) is cut off.
    if (m_state != State::Done && m_state != State::Failed)
        fail("the file ends before its trailer", PictureFault::EndsEarly);
    if (m_state == State::Failed)
        return std::nullopt;
    m_picture->framesDecoded = m_framesDone;
    return std::move(m_picture);
}

namespace {
std::optional<DecodedPicture> finishGif(GifDecoder &decoder, PictureFault *fault)
{
    std::optional<DecodedPicture> picture = decoder.finish();
    if (!picture) {
        qDebug("gif: %s", decoder.failure());
        if (fault)
            *fault = decoder.fault();
    }
    return picture;
}
} // namespace

std::optional<DecodedPicture> decodeGifBytes(const QByteArray &data, int64_t maxKeptPixels, DecodeMode mode,
                                             PictureFault *fault)
{
    GifDecoder decoder(maxKeptPixels, mode);
    decoder.feed(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    return finishGif(decoder, fault);
}

std::optional<DecodedPicture> decodeGif(const QString &path, DecodeMode mode, PictureFault *fault)
{
    QFile file;
    if (!platform::openRegularFile(file, path, std::numeric_limits<qint64>::max())) {
        if (fault)
            *fault = PictureFault::Unreadable;
        return std::nullopt;
    }
    // Fed in pieces, so a huge file is never held whole and a broken one stops at once.
    GifDecoder decoder(kMaxKeptPixels, mode);
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        if (n < 0) {
            if (fault)
                *fault = PictureFault::Unreadable;
            return std::nullopt;
        }
        if (n == 0 || !decoder.feed(reinterpret_cast<const uint8_t *>(chunk.data()), size_t(n)))
            break;
    }
    return finishGif(decoder, fault);
}

} // namespace quillon::logo
