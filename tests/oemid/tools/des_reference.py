#!/usr/bin/env python3
"""Reference computation of the devices' DES, written apart from the C++ code.

Bits are numbered as FIPS 46-3 prints them (1 = most significant bit of byte 0); each of
the devices' three departures is a switch, so the plain standard can be checked against
openssl first (--selftest) and the departures switched on afterwards:
  lsb     bytes unpacked and packed least significant bit first (= reverse the bits of
          every byte before and after the standard cipher)
  sboxlsb the four S-box output bits taken least significant bit first
  noswap  final permutation applied to L16 R16 instead of R16 L16

  des_reference.py KEYHEX DATAHEX [--decrypt]     (the devices' cipher, key up to 16 bytes)
  des_reference.py --selftest
"""
import os, subprocess, sys

IP = [58,50,42,34,26,18,10,2,60,52,44,36,28,20,12,4,62,54,46,38,30,22,14,6,64,56,48,40,32,24,16,8,
      57,49,41,33,25,17,9,1,59,51,43,35,27,19,11,3,61,53,45,37,29,21,13,5,63,55,47,39,31,23,15,7]
FP = [IP.index(i) + 1 for i in range(1, 65)]  # the inverse of IP, derived, not typed
E = [32,1,2,3,4,5,4,5,6,7,8,9,8,9,10,11,12,13,12,13,14,15,16,17,16,17,18,19,20,21,20,21,
     22,23,24,25,24,25,26,27,28,29,28,29,30,31,32,1]
P = [16,7,20,21,29,12,28,17,1,15,23,26,5,18,31,10,2,8,24,14,32,27,3,9,19,13,30,6,22,11,4,25]
PC1 = [57,49,41,33,25,17,9,1,58,50,42,34,26,18,10,2,59,51,43,35,27,19,11,3,60,52,44,36,
       63,55,47,39,31,23,15,7,62,54,46,38,30,22,14,6,61,53,45,37,29,21,13,5,28,20,12,4]
PC2 = [14,17,11,24,1,5,3,28,15,6,21,10,23,19,12,4,26,8,16,7,27,20,13,2,
       41,52,31,37,47,55,30,40,51,45,33,48,44,49,39,56,34,53,46,42,50,36,29,32]
SHIFTS = [1,1,2,2,2,2,2,2,1,2,2,2,2,2,2,1]
S = [
 "14 4 13 1 2 15 11 8 3 10 6 12 5 9 0 7 0 15 7 4 14 2 13 1 10 6 12 11 9 5 3 8 4 1 14 8 13 6 2 11 15 12 9 7 3 10 5 0 15 12 8 2 4 9 1 7 5 11 3 14 10 0 6 13",
 "15 1 8 14 6 11 3 4 9 7 2 13 12 0 5 10 3 13 4 7 15 2 8 14 12 0 1 10 6 9 11 5 0 14 7 11 10 4 13 1 5 8 12 6 9 3 2 15 13 8 10 1 3 15 4 2 11 6 7 12 0 5 14 9",
 "10 0 9 14 6 3 15 5 1 13 12 7 11 4 2 8 13 7 0 9 3 4 6 10 2 8 5 14 12 11 15 1 13 6 4 9 8 15 3 0 11 1 2 12 5 10 14 7 1 10 13 0 6 9 8 7 4 15 14 3 11 5 2 12",
 "7 13 14 3 0 6 9 10 1 2 8 5 11 12 4 15 13 8 11 5 6 15 0 3 4 7 2 12 1 10 14 9 10 6 9 0 12 11 7 13 15 1 3 14 5 2 8 4 3 15 0 6 10 1 13 8 9 4 5 11 12 7 2 14",
 "2 12 4 1 7 10 11 6 8 5 3 15 13 0 14 9 14 11 2 12 4 7 13 1 5 0 15 10 3 9 8 6 4 2 1 11 10 13 7 8 15 9 12 5 6 3 0 14 11 8 12 7 1 14 2 13 6 15 0 9 10 4 5 3",
 "12 1 10 15 9 2 6 8 0 13 3 4 14 7 5 11 10 15 4 2 7 12 9 5 6 1 13 14 0 11 3 8 9 14 15 5 2 8 12 3 7 0 4 10 1 13 11 6 4 3 2 12 9 5 15 10 11 14 1 7 6 0 8 13",
 "4 11 2 14 15 0 8 13 3 12 9 7 5 10 6 1 13 0 11 7 4 9 1 10 14 3 5 12 2 15 8 6 1 4 11 13 12 3 7 14 10 15 6 8 0 5 9 2 6 11 13 8 1 4 10 7 9 5 0 15 14 2 3 12",
 "13 2 8 4 6 15 11 1 10 9 3 14 5 0 12 7 1 15 13 8 10 3 7 4 12 5 6 11 0 14 9 2 7 11 4 1 9 12 14 2 0 6 10 13 15 3 5 8 2 1 14 7 4 10 8 13 15 12 9 0 3 5 6 11"]
S = [[int(x) for x in s.split()] for s in S]

def perm(bits, table):
    return [bits[i - 1] for i in table]

def to_bits(block):  # MSB first
    return [(block[i // 8] >> (7 - i % 8)) & 1 for i in range(64)]

def from_bits(bits):
    return bytes(sum(bits[8 * j + k] << (7 - k) for k in range(8)) for j in range(len(bits) // 8))

def rev(b):
    return bytes(int(f"{x:08b}"[::-1], 2) for x in b)

def subkeys(key):
    cd = perm(to_bits(key), PC1)
    c, d, out = cd[:28], cd[28:], []
    for s in SHIFTS:
        c, d = c[s:] + c[:s], d[s:] + d[:s]
        out.append(perm(c + d, PC2))
    return out

def f(r, k, sboxlsb):
    x = [a ^ b for a, b in zip(perm(r, E), k)]
    out = []
    for i in range(8):
        g = x[6 * i:6 * i + 6]
        v = S[i][(g[0] * 2 + g[5]) * 16 + g[1] * 8 + g[2] * 4 + g[3] * 2 + g[4]]
        o = [(v >> (3 - j)) & 1 for j in range(4)]
        out += o[::-1] if sboxlsb else o
    return perm(out, P)

def block(data, key, decrypt, lsb, sboxlsb, noswap):
    if lsb:
        data, key = rev(data), rev(key)
    ks = subkeys(key)
    b = perm(to_bits(data), IP)
    l, r = b[:32], b[32:]
    if not decrypt or not noswap:
        # Standard decryption is encryption with the keys reversed (needs the swap).
        order = ks[::-1] if decrypt else ks
        for k in order:
            l, r = r, [a ^ c for a, c in zip(l, f(r, k, sboxlsb))]
        pre = l + r if noswap else r + l
    else:
        for k in ks[::-1]:
            l, r = [a ^ c for a, c in zip(r, f(l, k, sboxlsb))], l
        pre = l + r
    out = from_bits(perm(pre, FP))
    return rev(out) if lsb else out

def crypt_keylen(data, key, keylen, decrypt=False):
    area = (key[:16] + bytes(16))[:16]
    data = data + bytes(-len(data) % 8)
    out = b""
    for i in range(0, len(data), 8):
        b = data[i:i + 8]
        if keylen <= 8:
            b = block(b, area[:8], decrypt, True, True, True)
        else:
            b = block(b, area[:8], decrypt, True, True, True)
            b = block(b, area[8:], not decrypt, True, True, True)
            b = block(b, area[:8], decrypt, True, True, True)
        out += b
    return out

def selftest():
    assert block(bytes.fromhex("0123456789ABCDEF"), bytes.fromhex("133457799BBCDFF1"), False, False, False, False) \
        == bytes.fromhex("85E813540F0AB405")
    for _ in range(200):
        k, d = os.urandom(8), os.urandom(8)
        ref = subprocess.run(["openssl", "enc", "-des-ecb", "-nopad", "-K", k.hex(), "-provider", "legacy",
                              "-provider", "default"], input=d, capture_output=True, check=True).stdout
        assert block(d, k, False, False, False, False) == ref, (k.hex(), d.hex())
        assert block(ref, k, True, False, False, False) == d
        # Byte bit order alone is the standard cipher on bit-reversed bytes.
        assert block(rev(d), rev(k), False, True, False, False) == rev(ref)
        e = block(d, k, False, True, True, True)
        assert block(e, k, True, True, True, True) == d
    print("selftest ok")

if __name__ == "__main__":
    a = sys.argv[1:]
    if a == ["--selftest"]:
        selftest()
        sys.exit(0)
    key, data = bytes.fromhex(a[0]), bytes.fromhex(a[1])
    print(crypt_keylen(data, key, len(key), "--decrypt" in a).hex().upper())
