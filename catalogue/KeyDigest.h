#pragma once

#include <cstdint>
#include <string_view>

// The digest that turns the catalogue passphrase into the catalogue key. Its
// output length is chosen by the caller, up to 256 bytes. Everything here is
// plain fixed-size state: nothing is allocated.

constexpr int KeyDigestSize = 256;

// The fractional part of pi in hexadecimal, the digest's starting buffer.
extern const std::uint8_t PiTable[KeyDigestSize];

struct TKeyDigestContext {
    std::uint32_t BufferIndex;
    std::uint8_t Buffer[KeyDigestSize];
    std::uint32_t KeyIndex;
    std::uint32_t KeyWords[4];
};

// The small 128-bit Feistel cipher that finishes the digest.
struct TDigestBlockCipher {
    std::uint32_t Rounds;
    std::uint32_t RoundKeys[32];
};

// Keys the cipher; `rounds` is clamped to 4..16.
void DigestBlockCipherInit(TDigestBlockCipher& cipher, const std::uint32_t key[4], int rounds);
// Encrypts one 16-byte block in place.
void DigestBlockCipherEncrypt(const TDigestBlockCipher& cipher, std::uint8_t block[16]);

void KeyDigestInit(TKeyDigestContext& context);
// A count of 0 or less feeds nothing.
void KeyDigestUpdate(TKeyDigestContext& context, const void* bytes, int count);
// Writes min(256, outSize) bytes; bytes of `out` beyond those are left alone.
// The context is spent afterwards.
void KeyDigestFinal(TKeyDigestContext& context, std::uint8_t* out, int outSize);

// One-shot form: the passphrase's bytes, no terminator.
void KeyFromPassphrase(std::uint8_t* out, int outSize, std::string_view passphrase);
