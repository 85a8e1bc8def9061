#pragma once

#include "catalogue/Des.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <stdexcept>

class QIODevice;

// The catalogue key: K1 is bytes 0..7, K2 bytes 8..15.
using TCatalogueKey = std::array<std::uint8_t, 16>;

// Raised for input that is not a catalogue file: too short, or a final block
// that does not decrypt to a sensible byte count.
class ECipherException : public std::runtime_error {
public:
    ECipherException() : std::runtime_error("Invalid file format") {}
};

// Encrypts or decrypts the whole of `input` (from its current position) into
// `output` (at its current position). Encrypted form: Triple DES, ECB, every
// whole 8-byte block of the text, then one final block holding the remaining
// 0..7 bytes, zero padding and, in its last byte, how many bytes are text.
// Decrypting ignores bytes after the last whole block. Raises ECipherException
// for malformed input and std::runtime_error when `output` cannot be written.
void CipherStream(QIODevice& input, QIODevice& output, const TTripleDes& cipher, bool encrypt);
void CipherStream(QIODevice& input, QIODevice& output, const TCatalogueKey& key, bool encrypt);

// In-memory forms of the above.
QByteArray EncryptCatalogueBytes(const QByteArray& plain, const TTripleDes& cipher);
QByteArray DecryptCatalogueBytes(const QByteArray& encrypted, const TTripleDes& cipher);
