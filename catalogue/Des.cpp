/*
 * Implements DES and two-key Triple DES (encrypt with K1, decrypt with K2, encrypt with K1),
 * working in place on 8-byte blocks. Key setup turns each 8-byte key into sixteen round keys, each
 * packed as two words of 6-bit groups. For decryption the round keys are stored in reverse order,
 * so the same block routine serves both directions. A block is loaded as two big-endian halves and
 * passed through the initial permutation, done as masked bit-group exchanges. It then goes through
 * rounds driven by S-box-and-P tables built at compile time, and finally through the inverse
 * permutation. TTripleDes keeps three schedules for each direction and runs them one after
 * another, two blocks at a time where it can.
 */
#include "catalogue/Des.h"

#include <array>
#include <utility>

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The standard DES tables; bit positions count from 1 at the most
// significant end, as the standard writes them.
constexpr std::uint8_t PC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Picks 48 of the 56 joined C and D bits; C sits above D, so positions 1..28 come from C.
constexpr std::uint8_t PC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so C and D are back at their starting values after round sixteen.
constexpr std::uint8_t Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// P[j] is the 1-based source bit for output bit j+1, as makeSpTables reads it.
constexpr std::uint8_t P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Each box is indexed by row*16+col, with row 0..3 and column 0..15.
constexpr std::uint8_t S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,  13, 1,  10, 6, 12, 11, 9,  5,  3,  8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,  15, 12, 8, 2,  4,  9,  1,  7,  5,  11, 3, 14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7, 15, 2,  8,  14, 12, 0, 1,  10, 6,  9,  11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15, 13, 8,  10, 1, 3,  15, 4,  2,  11, 6, 7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7, 0, 9,  3,  4,  6,  10, 2,  8, 5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,  1,  10, 13, 0, 6,  9,  8,  7,  4,  15, 14, 3, 11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8,  11, 5, 6,  15, 0,  3,  4, 7,  2,  12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,  3,  15, 0,  6, 10, 1,  13, 8,  9, 4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4, 7,  13, 1,  5,  0,  15, 10, 3,  9,  8, 6,
     4,  2,  1, 11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14, 11, 8,  12, 7,  1, 14, 2,  13, 6,  15, 0,  9,  10, 4,  5, 3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7, 5,  11, 10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3, 8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,  4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8, 13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,  13, 0,  11, 7, 4,  9, 1,  10, 14, 3, 5,  12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,  6,  11, 13, 8, 1,  4, 10, 7,  9,  5, 0,  15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,  7,  4,  12, 5, 6,  11, 0, 14, 9, 2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9, 0,  3, 5,  6, 11}};

// n must be 1..31: a shift by 32 of a 32-bit value is undefined. The calls here use 1 and 4.
constexpr u32 rotl(u32 v, int n) { return (v << n) | (v >> (32 - n)); }
constexpr u32 rotr(u32 v, int n) { return (v >> n) | (v << (32 - n)); }

// Each S-box followed by the P permutation, for all 64 inputs. The entries
// are stored rotated left by one bit because the round function carries both
// halves rotated that way between the initial and final permutations; that
// turns every expansion group into a plain 6-bit field.
using TSpTables = std::array<std::array<u32, 64>, 8>;

// For each 6-bit input, the outer two bits choose the row and the middle four the column. For
// example, v=33 (100001) gives row ((33>>4)&2)|1 = 3 and column (33>>1)&15 = 0, which is entry 48.
constexpr TSpTables makeSpTables()
{
    TSpTables t{};
    for (int box = 0; box < 8; ++box) {
        for (int v = 0; v < 64; ++v) {
            const int row = ((v >> 4) & 2) | (v & 1);
            const int col = (v >> 1) & 15;
            const u32 s = S[box][row * 16 + col];
            // S-box `box` fills bits 4*box+1 .. 4*box+4 of the P input.
            const u32 pIn = s << (28 - 4 * box);
            u32 pOut = 0;
            for (int j = 0; j < 32; ++j)
                if (pIn & (1u << (32 - P[j]))) pOut |= 1u << (31 - j);
            t[box][v] = rotl(pOut, 1);
        }
    }
    return t;
}

// Each table holds 64 four-byte entries, 256 bytes, so the 64-byte alignment puts every box at the
// start of a cache line.
alignas(64) constexpr TSpTables SP = makeSpTables();

// The first byte is the most significant, so standard bit 1 is bit 31.
inline u32 loadBE(const std::uint8_t* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}

inline void storeBE(std::uint8_t* p, u32 v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// The initial permutation as a series of bit-group exchanges; leaves both
// halves rotated left by one bit.
inline void initialPermutation(u32& left, u32& right)
{
    u32 work;
    // In each line, `work` marks where the two chosen bit groups differ; XORing it into both words
    // exchanges them. Rounds with shifts of 4, 16, 2 and 8 build up the permutation.
    work = ((left >> 4) ^ right) & 0x0f0f0f0fu; right ^= work; left ^= work << 4;
    work = ((left >> 16) ^ right) & 0x0000ffffu; right ^= work; left ^= work << 16;
    work = ((right >> 2) ^ left) & 0x33333333u; left ^= work; right ^= work << 2;
    work = ((right >> 8) ^ left) & 0x00ff00ffu; left ^= work; right ^= work << 8;
    // These rotations, with the alternate-bit exchange between them, leave both halves in the
    // rotated form that roundFunction and SP expect.
    right = rotl(right, 1);
    work = (left ^ right) & 0xaaaaaaaau; left ^= work; right ^= work;
    left = rotl(left, 1);
}

// The exact inverse of initialPermutation.
inline void finalPermutation(u32& left, u32& right)
{
    u32 work;
    // Each masked exchange undoes itself, so running the steps in reverse order with opposite
    // rotations restores the original layout.
    left = rotr(left, 1);
    work = (left ^ right) & 0xaaaaaaaau; left ^= work; right ^= work;
    right = rotr(right, 1);
    work = ((right >> 8) ^ left) & 0x00ff00ffu; left ^= work; right ^= work << 8;
    work = ((right >> 2) ^ left) & 0x33333333u; left ^= work; right ^= work << 2;
    work = ((left >> 16) ^ right) & 0x0000ffffu; right ^= work; left ^= work << 16;
    work = ((left >> 4) ^ right) & 0x0f0f0f0fu; right ^= work; left ^= work << 4;
}

// f(R, K): with R rotated left by one, expansion groups 2, 4, 6, 8 sit at
// bits 24, 16, 8, 0 of R, and groups 1, 3, 5, 7 at the same places of R
// rotated right by four.
inline u32 roundFunction(u32 r, const u32* k)
{
    // k[0] holds expansion groups 1, 3, 5, 7 and k[1] groups 2, 4, 6, 8, packed by DesKeySetup;
    // the & 0x3f masks drop the neighbouring bits shared by overlapping groups.
    const u32 odd = rotr(r, 4) ^ k[0];
    const u32 even = r ^ k[1];
    return SP[0][(odd >> 24) & 0x3f] ^ SP[2][(odd >> 16) & 0x3f] ^ SP[4][(odd >> 8) & 0x3f] ^ SP[6][odd & 0x3f]
         ^ SP[1][(even >> 24) & 0x3f] ^ SP[3][(even >> 16) & 0x3f] ^ SP[5][(even >> 8) & 0x3f] ^ SP[7][even & 0x3f];
}

// Sixteen rounds; the halves come out exchanged, as DES's output expects.
inline void sixteenRounds(u32& left, u32& right, const TDesKeySchedule& ks)
{
    // Each pass does two rounds and uses four words, updating the halves alternately instead of
    // swapping them; eight passes use all 32 words.
    const u32* k = ks.Words;
    for (int round = 0; round < 16; round += 2, k += 4) {
        left ^= roundFunction(right, k);
        right ^= roundFunction(left, k + 2);
    }
    const u32 t = left;
    left = right;
    right = t;
}

// Two independent blocks side by side: each round of one block waits on the
// table lookups of its previous round, so interleaving two blocks keeps the
// processor busy (ECB allows it).
inline void sixteenRoundsTwice(u32& l0, u32& r0, u32& l1, u32& r1, const TDesKeySchedule& ks)
{
    // Walks the schedule exactly as sixteenRounds does; the two blocks never mix.
    const u32* k = ks.Words;
    for (int round = 0; round < 16; round += 2, k += 4) {
        l0 ^= roundFunction(r0, k);
        l1 ^= roundFunction(r1, k);
        r0 ^= roundFunction(l0, k + 2);
        r1 ^= roundFunction(l1, k + 2);
    }
    std::swap(l0, r0);
    std::swap(l1, r1);
}

// data must hold 8*blocks bytes. With five blocks, two pairs run and then one block alone; zero
// blocks does nothing.
inline void crypt3(const TDesKeySchedule* ks, std::uint8_t* data, std::size_t blocks)
{
    std::size_t b = 0;
    for (; b + 2 <= blocks; b += 2, data += 2 * DesBlockSize) {
        u32 l0 = loadBE(data), r0 = loadBE(data + 4), l1 = loadBE(data + 8), r1 = loadBE(data + 12);
        initialPermutation(l0, r0);
        initialPermutation(l1, r1);
        // The final and initial permutations between the three steps cancel.
        sixteenRoundsTwice(l0, r0, l1, r1, ks[0]);
        sixteenRoundsTwice(l0, r0, l1, r1, ks[1]);
        sixteenRoundsTwice(l0, r0, l1, r1, ks[2]);
        finalPermutation(l0, r0);
        finalPermutation(l1, r1);
        storeBE(data, l0);
        storeBE(data + 4, r0);
        storeBE(data + 8, l1);
        storeBE(data + 12, r1);
    }
    for (; b < blocks; ++b, data += DesBlockSize) {
        u32 left = loadBE(data), right = loadBE(data + 4);
        initialPermutation(left, right);
        sixteenRounds(left, right, ks[0]);
        sixteenRounds(left, right, ks[1]);
        sixteenRounds(left, right, ks[2]);
        finalPermutation(left, right);
        storeBE(data, left);
        storeBE(data + 4, right);
    }
}

} // namespace

// Key bytes are read most significant first, so PC1 positions index the key as the standard
// numbers them.
void DesKeySetup(TDesKeySchedule& schedule, const std::uint8_t key[8], bool encrypt)
{
    u64 k = 0;
    for (int i = 0; i < 8; ++i) k = k << 8 | key[i];
    u32 c = 0, d = 0;  // 28 bits each, in the low bits
    for (int i = 0; i < 28; ++i) {
        // 64 - PC1[i] turns a 1-based position into a shift count: position 1 gives 63, the top
        // bit.
        c = c << 1 | u32((k >> (64 - PC1[i])) & 1);
        d = d << 1 | u32((k >> (64 - PC1[28 + i])) & 1);
    }
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < Shifts[round]; ++s) {
            // Rotates within 28 bits; the mask drops the bit shifted out past bit 27.
            c = ((c << 1) | (c >> 27)) & 0x0fffffffu;
            d = ((d << 1) | (d >> 27)) & 0x0fffffffu;
        }
        const u64 cd = u64(c) << 28 | d;
        u64 sub = 0;  // 48 bits
        for (int i = 0; i < 48; ++i) sub = sub << 1 | ((cd >> (56 - PC2[i])) & 1);
        u32 group[8];
        // Group 0 is bits 47..42 of the subkey and group 7 bits 5..0.
        for (int g = 0; g < 8; ++g) group[g] = u32(sub >> (42 - 6 * g)) & 0x3f;
        // For decryption, round 0's key goes to slot 15, so the rounds run with keys in reverse.
        const int slot = encrypt ? round : 15 - round;
        // Odd groups go in the first word and even groups in the second, each in the byte that
        // roundFunction reads it from.
        schedule.Words[2 * slot] = group[0] << 24 | group[2] << 16 | group[4] << 8 | group[6];
        schedule.Words[2 * slot + 1] = group[1] << 24 | group[3] << 16 | group[5] << 8 | group[7];
    }
}

// Single DES with one schedule and no pairing; the schedule alone sets the direction.
void DesCryptBlocks(const TDesKeySchedule& schedule, std::uint8_t* data, std::size_t blocks)
{
    for (std::size_t b = 0; b < blocks; ++b, data += DesBlockSize) {
        u32 left = loadBE(data), right = loadBE(data + 4);
        initialPermutation(left, right);
        sixteenRounds(left, right, schedule);
        finalPermutation(left, right);
        storeBE(data, left);
        storeBE(data + 4, right);
    }
}

// Key bytes 0..7 are K1 and 8..15 are K2.
TTripleDes::TTripleDes(const std::uint8_t key[16])
{
    DesKeySetup(m_encrypt[0], key, true);
    DesKeySetup(m_encrypt[1], key + 8, false);
    // The third step reuses K1's schedule by copying, instead of setting it up again.
    m_encrypt[2] = m_encrypt[0];
    DesKeySetup(m_decrypt[0], key, false);
    DesKeySetup(m_decrypt[1], key + 8, true);
    // The decrypt set mirrors the encrypt set: decrypt with K1, encrypt with K2, decrypt with K1.
    m_decrypt[2] = m_decrypt[0];
}

// Works in place; data must hold 8*blocks bytes.
void TTripleDes::EncryptBlocks(std::uint8_t* data, std::size_t blocks) const
{
    crypt3(m_encrypt, data, blocks);
}

void TTripleDes::DecryptBlocks(std::uint8_t* data, std::size_t blocks) const
{
    crypt3(m_decrypt, data, blocks);
}
