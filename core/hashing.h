#pragma once

#include "ostrel_core_export.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Digests and text encodings.
//
// sha256, hmacSha256 and the Base64url pair are our own small toolkit;
// the *Hex functions use QCryptographicHash. Hexadecimal results are
// lower-case, two characters per byte.

OSTREL_CORE_EXPORT QByteArray sha256(const QByteArray &message);
OSTREL_CORE_EXPORT QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);

// Base64url without padding.
OSTREL_CORE_EXPORT QByteArray base64UrlEncode(const QByteArray &bytes);
// Accepts padded and unpadded input; malformed input gives whatever the
// standard decoder makes of it.
OSTREL_CORE_EXPORT QByteArray base64UrlDecode(const QByteArray &text);

// Empty input gives the empty text (no digest computed).
OSTREL_CORE_EXPORT QString sha256HexOrEmpty(const QByteArray &bytes);
OSTREL_CORE_EXPORT QString sha256HexOrEmpty(const QString &text);
// Always the 64-character digest of the text's UTF-8 bytes.
OSTREL_CORE_EXPORT QString sha256Hex(const QString &text);

// MD5 of the file's bytes, read in 1 MiB blocks. Empty text when the file
// cannot be opened or a read fails.
OSTREL_CORE_EXPORT QString md5FileHex(const QString &filePath);

// The SHA-256 logical functions (FIPS 180-4, section 4.1.2).
namespace Sha256Functions {
inline std::uint32_t rotr(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }
inline std::uint32_t ch(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) ^ (~x & z); }
inline std::uint32_t maj(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) ^ (x & z) ^ (y & z); }
inline std::uint32_t bigSigma0(std::uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
inline std::uint32_t bigSigma1(std::uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
inline std::uint32_t smallSigma0(std::uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
inline std::uint32_t smallSigma1(std::uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }
} // namespace Sha256Functions
