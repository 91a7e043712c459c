/* Preloaded into util-linux mkfs.cramfs by the cramfs test and benchmark. mkfs.cramfs
   compresses its blocks with zlib's compress(), at zlib's default level; with this in front
   they are compressed at level 9, as our writer does, so the two images can be compared byte
   for byte and the two writers timed on the same work. */
#include <zlib.h>

int compress(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen)
{
    return compress2(dest, destLen, source, sourceLen, Z_BEST_COMPRESSION);
}
