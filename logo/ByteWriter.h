#pragma once

// Appends binary fields to a QByteArray. The byte order is named at every call, so no struct
// is ever overlaid on the buffer and the host order never leaks into a file.

#include <QByteArray>

#include <cstdint>

namespace quillon::logo {

class ByteWriter
{
public:
    explicit ByteWriter(QByteArray &buffer) : m_buffer(buffer) {}

    qsizetype position() const { return m_buffer.size(); }

    void putLe32(uint32_t value)
    {
        const char bytes[4] = {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF),
                               char(value >> 24 & 0xFF)};
        m_buffer.append(bytes, 4);
    }

    void putBe32(uint32_t value)
    {
        const char bytes[4] = {char(value >> 24 & 0xFF), char(value >> 16 & 0xFF), char(value >> 8 & 0xFF),
                               char(value & 0xFF)};
        m_buffer.append(bytes, 4);
    }

    void putByte(uint8_t value) { m_buffer.append(char(value)); }
    void putBytes(const QByteArray &bytes) { m_buffer.append(bytes); }
    void putBytes(const char *data, qsizetype size) { m_buffer.append(data, size); }

    // Text in a fixed field: cut to the field, zero-padded, no terminator at full length.
    void putFixedText(const QByteArray &text, qsizetype fieldSize)
    {
        const QByteArray cut = text.left(fieldSize);
        m_buffer.append(cut);
        m_buffer.append(fieldSize - cut.size(), '\0');
    }

    void putZeros(qsizetype count) { m_buffer.append(count, '\0'); }

    // Zero bytes up to the next multiple of alignment.
    void padTo(qsizetype alignment)
    {
        const qsizetype rest = m_buffer.size() % alignment;
        if (rest)
            m_buffer.append(alignment - rest, '\0');
    }

    void patchLe32(qsizetype at, uint32_t value)
    {
        char *p = m_buffer.data() + at;
        p[0] = char(value & 0xFF);
        p[1] = char(value >> 8 & 0xFF);
        p[2] = char(value >> 16 & 0xFF);
        p[3] = char(value >> 24 & 0xFF);
    }

    void patchBe32(qsizetype at, uint32_t value)
    {
        char *p = m_buffer.data() + at;
        p[0] = char(value >> 24 & 0xFF);
        p[1] = char(value >> 16 & 0xFF);
        p[2] = char(value >> 8 & 0xFF);
        p[3] = char(value & 0xFF);
    }

private:
    QByteArray &m_buffer;
};

inline uint32_t readLe32At(const QByteArray &data, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t readBe32At(const QByteArray &data, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace quillon::logo
