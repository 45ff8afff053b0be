/*
 * Computes SHA-256, HMAC-SHA-256 and MD5 digests and converts bytes to and from Base64url. sha256
 * pads a whole message in memory and folds it block by block into eight 32-bit words, and
 * hmacSha256 is two nested calls of it. The hex-text functions and the file digest go through
 * QCryptographicHash instead. No mutable state is shared between calls, only constant tables, so
 * the functions need no order of use.
 */
#include "core/hashing.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>

namespace {

// Indexed by round number in sha256, so the order of the entries matters as much as their values.
const std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

const std::uint32_t kInitialHash[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must stay within 1 to 31: with 0 the left shift would be by 32 bits, which is undefined for a
// 32-bit value.
inline std::uint32_t rotr32(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

constexpr int kBlockSize = 64;
constexpr qint64 kFileBlock = 1024 * 1024;

} // namespace

QByteArray sha256(const QByteArray &message)
{
    QByteArray padded = message;
    padded.append(char(0x80));
    // Stops 8 bytes short of a full block to leave room for the length. A 3-byte message grows to
    // 4 with the marker, then to 56, and ends as one 64-byte block. A 56-byte message is already
    // at 57, so it runs on to 120 and takes two blocks.
    while (padded.size() % kBlockSize != 56)
        padded.append(char(0));
    // Counts the message without its padding. Widening before the multiplication matters:
    // 300,000,000 bytes are 2,400,000,000 bits, more than a signed 32-bit int holds.
    const std::uint64_t bitLength = std::uint64_t(message.size()) * 8u;
    // Most significant byte first: a 3-byte message appends seven zero bytes and then 24.
    for (int shift = 56; shift >= 0; shift -= 8)
        padded.append(char((bitLength >> shift) & 0xff));

    std::uint32_t h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = kInitialHash[i];

    // Read as unsigned because a signed char of 0x80 or more would be sign-extended when widened,
    // and its extra one bits would spoil the words built below.
    const auto *bytes = reinterpret_cast<const unsigned char *>(padded.constData());
    for (int block = 0; block < padded.size(); block += kBlockSize) {
        std::uint32_t w[64];
        for (int t = 0; t < 16; ++t) {
            const unsigned char *p = bytes + block + 4 * t;
            w[t] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
                 | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
        }
        // Each new word needs earlier ones, so the first 16 must be filled beforehand: w[16] is
        // made from w[14], w[9], w[1] and w[0]. The sums rely on unsigned wrap-around modulo 2^32.
        for (int t = 16; t < 64; ++t) {
            const std::uint32_t s0 = rotr32(w[t - 15], 7) ^ rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = rotr32(w[t - 2], 17) ^ rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = s1 + w[t - 7] + s0 + w[t - 16];
        }

        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        // k is the eighth working variable, since h already names the running hash.
        std::uint32_t e = h[4], f = h[5], g = h[6], k = h[7];
        for (int t = 0; t < 64; ++t) {
            const std::uint32_t S1 = rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25);
            const std::uint32_t chv = (e & f) ^ (~e & g);
            const std::uint32_t t1 = k + S1 + chv + kRoundConstants[t] + w[t];
            const std::uint32_t S0 = rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22);
            const std::uint32_t majv = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = S0 + majv;
            // The shift runs from the last variable to the first so that each takes its
            // neighbour's old value. In particular, e must use d before d is overwritten.
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the running hash, which is the starting point of the next
        // block.
        h[0] += a; h[1] += b; h[2] += c; h[3] += d;
        h[4] += e; h[5] += f; h[6] += g; h[7] += k;
    }

    QByteArray digest;
    digest.reserve(32);
    for (std::uint32_t word : h) {
        digest.append(char((word >> 24) & 0xff));
        digest.append(char((word >> 16) & 0xff));
        digest.append(char((word >> 8) & 0xff));
        digest.append(char(word & 0xff));
    }
    return digest;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    // A key above 64 bytes shrinks to its 32-byte digest, which also keeps the loop below inside
    // the pads. A key of exactly 64 bytes is used as it is.
    const QByteArray usedKey = key.size() > kBlockSize ? sha256(key) : key;
    // Filling the pads first stands in for extending a short key with zeros, as 0 ^ 0x36 is 0x36.
    // An empty key leaves both pads as filled.
    QByteArray innerPad(kBlockSize, char(0x36));
    QByteArray outerPad(kBlockSize, char(0x5c));
    for (int i = 0; i < usedKey.size(); ++i) {
        innerPad[i] = char(usedKey.at(i) ^ 0x36);
        outerPad[i] = char(usedKey.at(i) ^ 0x5c);
    }
    const QByteArray innerDigest = sha256(innerPad + message);
    return sha256(outerPad + innerDigest);
}

QByteArray base64UrlEncode(const QByteArray &bytes)
{
    // For example, the bytes fb ff become "+/8=" here and "-_8" on return.
    QByteArray text = bytes.toBase64();
    text.replace('+', '-');
    text.replace('/', '_');
    while (text.endsWith('='))
        text.chop(1);
    return text;
}

QByteArray base64UrlDecode(const QByteArray &text)
{
    QByteArray copy = text;
    copy.replace('-', '+');
    copy.replace('_', '/');
    const int rest = copy.size() % 4;
    // Restores the padding that encoding cut off: "-_8" has 3 characters and gets one "=", while a
    // text of 2 characters gets two.
    if (rest != 0)
        copy.append(QByteArray(4 - rest, '='));
    return QByteArray::fromBase64(copy);
}

QString sha256HexOrEmpty(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString sha256HexOrEmpty(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return sha256HexOrEmpty(text.toUtf8());
}

QString sha256Hex(const QString &text)
{
    // Unlike sha256HexOrEmpty, an empty text is hashed too and gives the digest of zero bytes.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString md5FileHex(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();

    QCryptographicHash hash(QCryptographicHash::Md5);
    // The buffer can stay uninitialized because only the n bytes just read are passed to the hash.
    QByteArray block(int(kFileBlock), Qt::Uninitialized);
    // Read until the file yields no more bytes; waiting for atEnd() alone
    // spins forever (or digests nothing) on files whose size the system
    // does not report, and a failed read must not pass for a digest.
    for (;;) {
        const qint64 n = file.read(block.data(), kFileBlock);
        if (n < 0) {
            qWarning().noquote() << "md5FileHex: cannot read" << filePath << ":" << file.errorString();
            return QString();
        }
        if (n == 0)
            break;
        hash.addData(block.constData(), int(n));
    }
    file.close();
    return QString::fromLatin1(hash.result().toHex());
}
