#include "OemidCipher.h"

// Placeholder until the cipher lands: every call fails.
namespace quillon::cipher {

void makeDeviceKey(const std::string &, unsigned char key[8])
{
    for (int i = 0; i < 8; ++i)
        key[i] = 0;
}

bool desEncrypt(unsigned char *, const unsigned char *, std::size_t, const unsigned char *, std::size_t)
{
    return false;
}

bool desDecrypt(unsigned char *, const unsigned char *, std::size_t, const unsigned char *, std::size_t)
{
    return false;
}

std::string base64Encode(const unsigned char *, std::size_t)
{
    return {};
}

bool base64Decode(const std::string &, std::string &)
{
    return false;
}

} // namespace quillon::cipher
