#pragma once

#include <cstddef>
#include <cstdint>

// DES and two-key Triple DES (EDE: K1, K2, K3 = K1) in ECB mode. A block's
// eight bytes form a 64-bit value with byte 0 most significant; the parity
// bit of each key byte is ignored.

constexpr std::size_t DesBlockSize = 8;

// The 16 round keys of one DES key for one direction, two words per round in
// the layout the round function consumes.
struct TDesKeySchedule {
    std::uint32_t Words[32];
};

void DesKeySetup(TDesKeySchedule& schedule, const std::uint8_t key[8], bool encrypt);
// One DES operation on `blocks` consecutive blocks, in place.
void DesCryptBlocks(const TDesKeySchedule& schedule, std::uint8_t* data, std::size_t blocks);

class TTripleDes {
public:
    // `key` is 16 bytes: K1 is bytes 0..7, K2 bytes 8..15.
    explicit TTripleDes(const std::uint8_t key[16]);

    void EncryptBlocks(std::uint8_t* data, std::size_t blocks) const;
    void DecryptBlocks(std::uint8_t* data, std::size_t blocks) const;

private:
    TDesKeySchedule m_encrypt[3];  // E(K1), D(K2), E(K1)
    TDesKeySchedule m_decrypt[3];  // D(K1), E(K2), D(K1)
};
