// The devices' DES against vectors computed by tools/des_reference.py, a separate
// implementation whose standard mode is checked against openssl (--selftest).

#include "oemid/cipher/OemidCipher.h"

#include <QByteArray>
#include <QtTest>

using namespace quillon::cipher;

namespace {

// Runs desEncrypt into a buffer rounded up to whole 8-byte blocks: 41 input bytes give 48 output
// bytes and 40 give 40. A failed call yields an empty array.
QByteArray encrypt(const QByteArray &data, const QByteArray &key)
{
    QByteArray out((data.size() + 7) / 8 * 8, '\0');
    const bool ok =
        desEncrypt(reinterpret_cast<unsigned char *>(out.data()),
                   reinterpret_cast<const unsigned char *>(data.constData()), static_cast<std::size_t>(data.size()),
                   reinterpret_cast<const unsigned char *>(key.constData()), static_cast<std::size_t>(key.size()));
    return ok ? out : QByteArray();
}

// The same buffer rule as encrypt, for desDecrypt.
QByteArray decrypt(const QByteArray &data, const QByteArray &key)
{
    QByteArray out((data.size() + 7) / 8 * 8, '\0');
    const bool ok =
        desDecrypt(reinterpret_cast<unsigned char *>(out.data()),
                   reinterpret_cast<const unsigned char *>(data.constData()), static_cast<std::size_t>(data.size()),
                   reinterpret_cast<const unsigned char *>(key.constData()), static_cast<std::size_t>(key.size()));
    return ok ? out : QByteArray();
}

} // namespace

class OemidCipherTest : public QObject
{
    Q_OBJECT

private slots:
    void vectors_data();
    void vectors();
    void repeatedKeyIsSingleDes();
    void refusesMissingArguments();
    void deviceKey_data();
    void deviceKey();
    void base64_data();
    void base64();
    void base64RejectsBadText_data();
    void base64RejectsBadText();
};

void OemidCipherTest::vectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    // The FIPS worked example's key and block; standard DES gives 85E813540F0AB405.
    QTest::newRow("textbook block, device bit order")
        << QByteArray::fromHex("133457799BBCDFF1") << QByteArray::fromHex("0123456789ABCDEF")
        << QByteArray::fromHex("D172A2135BDCCB97");
    // The five key bytes are filled up with zeros to eight.
    QTest::newRow("key of 5 bytes is zero-filled")
        << QByteArray("abcde") << QByteArray("Quillon!") << QByteArray::fromHex("678FA7138AECDAAE");
    // Sixteen key bytes select two-key triple DES.
    QTest::newRow("two-key triple DES") << QByteArray::fromHex("0123456789ABCDEFFEDCBA9876543210")
                                        << QByteArray::fromHex("0011223344556677")
                                        << QByteArray::fromHex("7F91018FC48D1CF0");
    // A device key (six serial characters, two zeros) on identity documents of 40 and 41 bytes:
    // 40 needs no padding block, 41 is padded with zeros to 48.
    QTest::newRow("40 bytes, no padding block")
        << QByteArray("56cd8f\0\0", 8) << QByteArray("{\"MAC\":\"001A2B3C4D5E\",\"OEMID\":\"ABCDEF\"}\n")
        << QByteArray::fromHex("3DFCD4FAFC79D9F45BE70A23352D8D7015AF97C14E68A6B964BDFEAA1FC1860620D73DF74A833783");
    // Its cipher text shares the first 32 bytes with the 40-byte row, as the plain texts do, so
    // each block is enciphered on its own with no chaining between blocks.
    QTest::newRow("41 bytes padded to 48")
        << QByteArray("56cd8f\0\0", 8) << QByteArray("{\"MAC\":\"001A2B3C4D5E\",\"OEMID\":\"ABCDEFG\"}\n")
        << QByteArray::fromHex("3DFCD4FAFC79D9F45BE70A23352D8D7015AF97C14E68A6B964BDFEAA1FC18606DFD878F6571D8514"
                               "4048E781D09DE2B5");
}

void OemidCipherTest::vectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    // Compared as upper-case hex so that a mismatch prints readable bytes.
    QCOMPARE(encrypt(plain, key).toHex().toUpper(), cipher.toHex().toUpper());
    QByteArray padded = plain;
    // Decryption returns whole blocks, so the expected plain text gets (8 − size % 8) % 8 zero
    // bytes: 7 for 41 bytes, 0 for 40.
    padded.append(QByteArray((8 - plain.size() % 8) % 8, '\0'));
    QCOMPARE(decrypt(cipher, key).toHex(), padded.toHex());
}

void OemidCipherTest::repeatedKeyIsSingleDes()
{
    const QByteArray key = QByteArray::fromHex("133457799BBCDFF1");
    const QByteArray data("{\"MAC\":\"001A2B3C4D5E\",\"OEMID\":\"ABCDEFG\"}\n");
    // A 16-byte key made of two equal halves gives the same result as the single 8-byte key.
    QCOMPARE(encrypt(data, key + key), encrypt(data, key));
    // Bytes past 16 are not taken.
    QCOMPARE(encrypt(data, key + key + QByteArray("junk")), encrypt(data, key));
}

void OemidCipherTest::refusesMissingArguments()
{
    unsigned char out[8];
    const unsigned char in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char key[8] = {};
    // Zero length and each null pointer make the call return false; these checks do not depend on
    // the key bytes.
    QVERIFY(!desEncrypt(out, in, 0, key, 8));
    QVERIFY(!desEncrypt(nullptr, in, 8, key, 8));
    QVERIFY(!desEncrypt(out, nullptr, 8, key, 8));
    QVERIFY(!desEncrypt(out, in, 8, nullptr, 8));
    QVERIFY(!desDecrypt(out, in, 0, key, 8));
}

void OemidCipherTest::deviceKey_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("key");

    // Positions 3, 7, 11, 2, 13, 5 of the serial, then two zero bytes.
    QTest::newRow("full serial") << QByteArray("0123456789abcdef") << QByteArray("37b2d5\0\0", 8);
    // Eight characters reach positions 3, 7, 2 and 5 only. Positions 11 and 13 are past the end
    // and leave zero bytes in their slots.
    QTest::newRow("short serial leaves zeros") << QByteArray("01234567")
                                               << QByteArray("37\0"
                                                             "2\0"
                                                             "5\0\0",
                                                             8);
    QTest::newRow("empty serial") << QByteArray() << QByteArray(8, '\0');
    // A long serial gives the same key as the full-serial row.
    QTest::newRow("only the first 32 bytes count")
        << QByteArray("0123456789abcdef0123456789abcdefXYZ") << QByteArray("37b2d5\0\0", 8);
}

void OemidCipherTest::deviceKey()
{
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, key);
    unsigned char out[8];
    // All eight bytes written to out are compared as hex.
    makeDeviceKey(serial.toStdString(), out);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 8).toHex(), key.toHex());
}

void OemidCipherTest::base64_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("text");

    // RFC 4648 section 10.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // 0xFB 0xFF 0x00 encode to '+' and '/', the two non-alphanumeric symbols of the alphabet, plus
    // 'A' characters for the zero bits.
    QTest::newRow("high bytes") << QByteArray::fromHex("FBFF00") << QByteArray("+/8A");
}

void OemidCipherTest::base64()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, text);
    // Encoding must give the padded RFC text, and decoding that text must give back the original
    // bytes.
    const std::string encoded =
        base64Encode(reinterpret_cast<const unsigned char *>(data.constData()), static_cast<std::size_t>(data.size()));
    QCOMPARE(QByteArray::fromStdString(encoded), text);
    std::string decoded;
    QVERIFY(base64Decode(encoded, decoded));
    QCOMPARE(QByteArray::fromStdString(decoded), data);
}

void OemidCipherTest::base64RejectsBadText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("length not a multiple of 4") << QByteArray("Zm9");
    QTest::newRow("character outside the alphabet") << QByteArray("Zm9*");
    QTest::newRow("padding in the middle") << QByteArray("Zg==Zm9v");
    // Padding may only end the text; a character after '=' makes the whole text invalid.
    QTest::newRow("data after padding") << QByteArray("Z=g=");
}

void OemidCipherTest::base64RejectsBadText()
{
    QFETCH(QByteArray, text);
    std::string out;
    // Each malformed text makes base64Decode return false; what it leaves in out is not checked.
    QVERIFY(!base64Decode(text.toStdString(), out));
}

// Runs without any application object, which these pure functions do not need.
QTEST_APPLESS_MAIN(OemidCipherTest)
#include "OemidCipherTest.moc"
