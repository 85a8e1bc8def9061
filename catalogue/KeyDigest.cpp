/*
 * Derives a key of up to 256 bytes from a byte stream by two accumulations run side by side. Each
 * input byte is XORed into a 256-byte buffer at a rotating position, and also into a 16-byte key
 * state that Mix4 stirs after every 8 bytes. KeyDigestInit must run first, and KeyDigestUpdate may
 * follow any number of times. KeyDigestFinal pads the key state, keys the small Feistel cipher
 * from it with 8 rounds, and encrypts the whole buffer before copying out its prefix.
 * KeyFromPassphrase chains the three calls.
 */
#include "catalogue/KeyDigest.h"

#include <algorithm>
#include <cstring>

const std::uint8_t PiTable[KeyDigestSize] = {
0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44,
0xA4, 0x09, 0x38, 0x22, 0x29, 0x9F, 0x31, 0xD0, 0x08, 0x2E, 0xFA, 0x98, 0xEC, 0x4E, 0x6C, 0x89,
0x45, 0x28, 0x21, 0xE6, 0x38, 0xD0, 0x13, 0x77, 0xBE, 0x54, 0x66, 0xCF, 0x34, 0xE9, 0x0C, 0x6C,
0xC0, 0xAC, 0x29, 0xB7, 0xC9, 0x7C, 0x50, 0xDD, 0x3F, 0x84, 0xD5, 0xB5, 0xB5, 0x47, 0x09, 0x17,
0x92, 0x16, 0xD5, 0xD9, 0x89, 0x79, 0xFB, 0x1B, 0xD1, 0x31, 0x0B, 0xA6, 0x98, 0xDF, 0xB5, 0xAC,
0x2F, 0xFD, 0x72, 0xDB, 0xD0, 0x1A, 0xDF, 0xB7, 0xB8, 0xE1, 0xAF, 0xED, 0x6A, 0x26, 0x7E, 0x96,
0xBA, 0x7C, 0x90, 0x45, 0xF1, 0x2C, 0x7F, 0x99, 0x24, 0xA1, 0x99, 0x47, 0xB3, 0x91, 0x6C, 0xF7,
0x08, 0x01, 0xF2, 0xE2, 0x85, 0x8E, 0xFC, 0x16, 0x63, 0x69, 0x20, 0xD8, 0x71, 0x57, 0x4E, 0x69,
0xA4, 0x58, 0xFE, 0xA3, 0xF4, 0x93, 0x3D, 0x7E, 0x0D, 0x95, 0x74, 0x8F, 0x72, 0x8E, 0xB6, 0x58,
0x71, 0x8B, 0xCD, 0x58, 0x82, 0x15, 0x4A, 0xEE, 0x7B, 0x54, 0xA4, 0x1D, 0xC2, 0x5A, 0x59, 0xB5,
0x9C, 0x30, 0xD5, 0x39, 0x2A, 0xF2, 0x60, 0x13, 0xC5, 0xD1, 0xB0, 0x23, 0x28, 0x60, 0x85, 0xF0,
0xCA, 0x41, 0x79, 0x18, 0xB8, 0xDB, 0x38, 0xEF, 0x8E, 0x79, 0xDC, 0xB0, 0x60, 0x3A, 0x18, 0x0E,
0x6C, 0x9E, 0x0E, 0x8B, 0xB0, 0x1E, 0x8A, 0x3E, 0xD7, 0x15, 0x77, 0xC1, 0xBD, 0x31, 0x4B, 0x27,
0x78, 0xAF, 0x2F, 0xDA, 0x55, 0x60, 0x5C, 0x60, 0xE6, 0x55, 0x25, 0xF3, 0xAA, 0x55, 0xAB, 0x94,
0x57, 0x48, 0x98, 0x62, 0x63, 0xE8, 0x14, 0x40, 0x55, 0xCA, 0x39, 0x6A, 0x2A, 0xAB, 0x10, 0xB6,
0xB4, 0xCC, 0x5C, 0x34, 0x11, 0x41, 0xE8, 0xCE, 0xA1, 0x54, 0x86, 0xAF, 0x7C, 0x72, 0xE9, 0x93
};

namespace {

using u32 = std::uint32_t;

// Each of the four 8-word round-key groups starts from the same key words, interleaved with a
// different salt, so the groups differ even though the key is the same.
const u32 Salt[4] = {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0xCCCCCCCCu};
const std::uint8_t FinalPadding[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};

// Stirs four words in place using additions, shifts and XORs. All arithmetic is on unsigned 32-bit
// values, so wraparound is well defined.
inline void Mix4(u32& a, u32& b, u32& c, u32& d)
{
    a += d; d += a; a ^= a >> 7;
    b += a; a += b; b ^= b << 13;
    c += b; b += c; c ^= c >> 17;
    d += c; c += d; d ^= d << 9;
    a += d; d += a; a ^= a >> 3;
    b += a; a += b; b ^= b << 7;
    c += b; b += c; c ^= d >> 15;  // D on purpose: the key file format depends on it
    d += c; c += d; d ^= d << 11;
}

// One pass over eight words. DigestBlockCipherInit applies eight passes per round-key group.
inline void Mix8(u32& a, u32& b, u32& c, u32& d, u32& e, u32& f, u32& g, u32& h)
{
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}

// Byte 0 is least significant: the bytes 01 02 03 04 give 0x04030201. storeLE below is the exact
// inverse.
inline u32 loadLE(const std::uint8_t* p)
{
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

inline void storeLE(std::uint8_t* p, u32 v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace

// Round r reads round-key words 2r and 2r+1, so 16 rounds consume all 32 words, while 8 rounds use
// only the first two groups.
void DigestBlockCipherInit(TDigestBlockCipher& cipher, const std::uint32_t key[4], int rounds)
{
    // Clamping keeps 2*Rounds within the 32 round-key words: 20 becomes 16, and 0 becomes 4.
    cipher.Rounds = u32(std::clamp(rounds, 4, 16));
    for (int i = 0; i < 4; ++i) {
        u32 a = key[0], b = Salt[i], c = key[1], d = Salt[i];
        u32 e = key[2], f = Salt[i], g = key[3], h = Salt[i];
        for (int n = 0; n < 8; ++n) Mix8(a, b, c, d, e, f, g, h);
        u32* k = cipher.RoundKeys + 8 * i;
        k[0] = a; k[1] = b; k[2] = c; k[3] = d;
        k[4] = e; k[5] = f; k[6] = g; k[7] = h;
    }
}

void DigestBlockCipherEncrypt(const TDigestBlockCipher& cipher, std::uint8_t block[16])
{
    // The left half is words 0 and 1, and the right half is words 2 and 3.
    u32 l0 = loadLE(block), l1 = loadLE(block + 4), r0 = loadLE(block + 8), r1 = loadLE(block + 12);
    for (u32 r = 0; r < cipher.Rounds; ++r) {
        // Each round mixes the left half with its two round-key words, swaps the pairs and mixes
        // again. It then XORs two of the outputs into the right half, and the halves trade places.
        u32 a = l0, b = cipher.RoundKeys[2 * r], c = l1, d = cipher.RoundKeys[2 * r + 1];
        Mix4(a, b, c, d);
        std::swap(a, c);
        std::swap(b, d);
        Mix4(a, b, c, d);
        const u32 t0 = b ^ a ^ r0;
        const u32 t1 = d ^ c ^ r1;
        r0 = l0;
        r1 = l1;
        l0 = t0;
        l1 = t1;
    }
    // The halves are written back crossed, right half first, which undoes the last round's trade.
    storeLE(block, r0);
    storeLE(block + 4, r1);
    storeLE(block + 8, l0);
    storeLE(block + 12, l1);
}

void KeyDigestInit(TKeyDigestContext& context)
{
    context.BufferIndex = 0;
    // With no input, the output depends only on PiTable and the 0x55555555 starting words.
    std::memcpy(context.Buffer, PiTable, sizeof context.Buffer);
    context.KeyIndex = 0;
    for (u32& w : context.KeyWords) w = 0x55555555u;
}

void KeyDigestUpdate(TKeyDigestContext& context, const void* bytes, int count)
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // A count of 0 or less skips the loop entirely.
    for (int i = 0; i < count; ++i) {
        const std::uint8_t x = in[i];
        context.Buffer[context.BufferIndex] ^= x;
        // The index wraps at 256, so input longer than 256 bytes folds back over the buffer from
        // position 0.
        context.BufferIndex = (context.BufferIndex + 1) % KeyDigestSize;
        // Key byte n is byte n % 4 (little-endian) of key word n / 4.
        context.KeyWords[context.KeyIndex / 4] ^= u32(x) << (8 * (context.KeyIndex % 4));
        // KeyIndex runs from 0 to 7, so only words 0 and 1 take input bytes. The mix then spreads
        // them into all four words.
        if (++context.KeyIndex == 8) {
            // The words are loaded into Mix4 in reverse order and stored back in forward order, so
            // word positions turn around with each mix.
            u32 a = context.KeyWords[3], b = context.KeyWords[2], c = context.KeyWords[1], d = context.KeyWords[0];
            for (int n = 0; n < 4; ++n) Mix4(a, b, c, d);
            context.KeyWords[0] = a;
            context.KeyWords[1] = b;
            context.KeyWords[2] = c;
            context.KeyWords[3] = d;
            context.KeyIndex = 0;
        }
    }
}

void KeyDigestFinal(TKeyDigestContext& context, std::uint8_t* out, int outSize)
{
    // Feeds 8 - KeyIndex bytes, from 1 to 8, which always completes the pending group and triggers
    // one more mix. With KeyIndex 0, all eight padding bytes go in. The padding also XORs into the
    // buffer.
    KeyDigestUpdate(context, FinalPadding, int(8 - context.KeyIndex));
    TDigestBlockCipher cipher;
    DigestBlockCipherInit(cipher, context.KeyWords, 8);
    // All 256 buffer bytes are encrypted as 16 separate 16-byte blocks under one key, whatever
    // outSize is.
    for (int block = 0; block < KeyDigestSize; block += 16)
        DigestBlockCipherEncrypt(cipher, context.Buffer + block);
    // An outSize of 0 or less writes nothing, and one above 256 is cut to 256.
    if (outSize > 0) std::memcpy(out, context.Buffer, std::size_t(std::min(outSize, KeyDigestSize)));
}

void KeyFromPassphrase(std::uint8_t* out, int outSize, std::string_view passphrase)
{
    TKeyDigestContext context;
    KeyDigestInit(context);
    // Fed in pieces so a passphrase longer than an int can hold stays whole.
    while (!passphrase.empty()) {
        // Chunks of at most 2^30 bytes always fit in an int.
        const std::size_t n = std::min<std::size_t>(passphrase.size(), 1u << 30);
        KeyDigestUpdate(context, passphrase.data(), int(n));
        passphrase.remove_prefix(n);
    }
    KeyDigestFinal(context, out, outSize);
}
