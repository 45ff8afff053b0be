#include "transfer/zipdirectory.h"

#include <QCoreApplication>
#include <QFile>

#include <initializer_list>

namespace {

constexpr quint32 kLocalSignature = 0x04034b50u;
constexpr quint32 kEntrySignature = 0x02014b50u;
constexpr quint32 kEndSignature = 0x06054b50u;
constexpr quint32 kEnd64Signature = 0x06064b50u;
constexpr quint32 kLocator64Signature = 0x07064b50u;
constexpr int kEndSize = 22;
constexpr int kLocator64Size = 20;
constexpr int kEnd64Size = 56;
constexpr int kEntrySize = 46;
constexpr int kLocalSize = 30;
// How far back from the end unzip looks for its signatures.
constexpr qint64 kSearchWindow = 0xffff;
constexpr quint32 kAllOnes = 0xffffffffu;

quint16 le16(const char *p)
{
    return quint16(uchar(p[0]) | uchar(p[1]) << 8);
}

quint32 le32(const char *p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

quint64 le64(const char *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

// The bytes of the file, mapped where it can be (a directory of many entries
// is then read without a seek for each), else read at each place.
class Bytes
{
public:
    explicit Bytes(QFile &file)
        : m_file(file)
        , m_size(file.size())
        , m_map(file.map(0, m_size))
    {
    }
    ~Bytes()
    {
        if (m_map)
            m_file.unmap(m_map);
    }
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;

    qint64 size() const { return m_size; }

    // Exactly n bytes at pos; nullptr when they are not all in the file. The
    // bytes stay valid until the next call.
    const char *at(qint64 pos, qint64 n)
    {
        if (pos < 0 || n < 0 || pos > m_size || n > m_size - pos)
            return nullptr;
        if (m_map)
            return reinterpret_cast<const char *>(m_map) + pos;
        if (!m_file.seek(pos))
            return nullptr;
        m_buffer = m_file.read(n);
        return m_buffer.size() == n ? m_buffer.constData() : nullptr;
    }

private:
    QFile &m_file;
    const qint64 m_size;
    uchar *const m_map;
    QByteArray m_buffer;
};

// The last place of a signature in the tail, in file positions; -1 when there
// is none. unzip takes a find at the file's first byte for none.
qint64 lastSignature(const QByteArray &tail, qint64 tailStart, quint32 signature)
{
    for (int pos = tail.size() - 4; pos >= 0; --pos) {
        if (le32(tail.constData() + pos) == signature)
            return tailStart + pos == 0 ? -1 : tailStart + pos;
    }
    return -1;
}

// The 64-bit values of a directory entry whose 32-bit fields are all ones,
// read from its extra field as unzip reads them: header by header, each
// 0x0001 field handing its next 8 bytes to every value still all ones
// (unpacked, packed, offset, in that order) without skipping the rest of the
// field. False when such a read leaves the extra field or a value stays all ones.
bool readZip64Extra(const char *extra, qint64 length, quint64 *unpacked, quint64 *packed, quint64 *offset)
{
    const auto pending = [&] { return *unpacked == kAllOnes || *packed == kAllOnes || *offset == kAllOnes; };
    qint64 cursor = 0;
    qint64 walked = 0;
    while (walked < length && pending()) {
        if (cursor < 0 || cursor + 4 > length)
            return false;
        const quint16 id = le16(extra + cursor);
        const quint16 size = le16(extra + cursor + 2);
        cursor += 4;
        if (id == 0x0001) {
            for (quint64 *value : {unpacked, packed, offset}) {
                if (*value != kAllOnes)
                    continue;
                if (cursor + 8 > length)
                    return false;
                *value = le64(extra + cursor);
                cursor += 8;
            }
        } else {
            cursor += size;
        }
        walked += 4 + size;
    }
    return !pending();
}

} // namespace

bool ZipDirectory::read(QFile &file, ZipDirectory *directory, bool withEntries, quint64 maxEntries,
                        QString *error)
{
    Bytes bytes(file);
    const qint64 size = bytes.size();
    const auto broken = [error](const QString &why) {
        *error = QStringLiteral("broken central directory: ") + why;
        return false;
    };
    if (size < kEndSize)
        return broken(QStringLiteral("the file is too short"));

    const qint64 tailSize = qMin(size, kSearchWindow);
    const qint64 tailStart = size - tailSize;
    const char *tailBytes = bytes.at(tailStart, tailSize);
    if (!tailBytes)
        return broken(QStringLiteral("the end of the file cannot be read"));
    const QByteArray tail(tailBytes, int(tailSize));

    // The end record is the last signature; its comment must end the file, so
    // that no other record can hide in it or behind it.
    const qint64 endPos = lastSignature(tail, tailStart, kEndSignature);
    if (endPos < 0 || endPos + kEndSize > size)
        return broken(QStringLiteral("no end record"));
    const char *end = tail.constData() + (endPos - tailStart);
    const qint64 commentEnd = endPos + kEndSize + le16(end + 20);
    if (commentEnd > size)
        return broken(QStringLiteral("no end record"));
    if (commentEnd < size)
        return broken(QCoreApplication::translate("FileUnCompressThread", "结束记录的注释没有在文件末尾结束"));

    quint64 disk = le16(end + 4);
    quint64 directoryDisk = le16(end + 6);
    quint64 entries = le16(end + 8);
    quint64 totalEntries = le16(end + 10);
    quint64 directorySize = le32(end + 12);
    quint64 directoryOffset = le32(end + 16);
    quint64 commentSize = le16(end + 20);
    // The directory ends where the record that describes it begins.
    qint64 recordPos = endPos;

    // unzip takes the zip64 record whenever the last locator signature leads
    // to one, whatever the end record says. A locator of this disk that leads
    // nowhere is refused: unzip would fall back to the end record, a second
    // reading of the archive (and the one a zip64 archive with bytes in front
    // of it gets, since the locator's offset is then no file position).
    const qint64 locatorPos = lastSignature(tail, tailStart, kLocator64Signature);
    const char *locator = locatorPos > 0 ? bytes.at(locatorPos, kLocator64Size) : nullptr;
    if (locator && le32(locator + 4) == 0 && le32(locator + 16) == 1) {
        const quint64 end64Pos = le64(locator + 8);
        const char *e = end64Pos > quint64(size) ? nullptr : bytes.at(qint64(end64Pos), kEnd64Size);
        if (!e)
            return broken(QStringLiteral("the zip64 end record lies outside the file"));
        if (end64Pos == 0 || le32(e) != kEnd64Signature)
            return broken(QCoreApplication::translate(
                "FileUnCompressThread", "zip64 定位记录所指的位置没有 zip64 结束记录（zip64 压缩包前面不能有多余的字节）"));
        disk = le32(e + 16);
        directoryDisk = le32(e + 20);
        entries = le64(e + 24);
        totalEntries = le64(e + 32);
        directorySize = le64(e + 40);
        directoryOffset = le64(e + 48);
        commentSize = 0;
        recordPos = qint64(end64Pos);
    }
    if (disk != 0 || directoryDisk != 0 || entries != totalEntries)
        return broken(QCoreApplication::translate("FileUnCompressThread", "结束记录的磁盘编号或条目数不一致"));
    if (directoryOffset > quint64(recordPos) || directorySize > quint64(recordPos) - directoryOffset)
        return broken(QStringLiteral("the directory does not end before its end record"));
    // Bytes in front of the archive shift every offset by the same amount.
    const qint64 shift = recordPos - qint64(directoryOffset + directorySize);
    const qint64 directoryStart = shift + qint64(directoryOffset);
    // With these counts unzip walks on until an entry fails to read.
    if (entries == 0 || entries == 0xffffu)
        return broken(
            QCoreApplication::translate("FileUnCompressThread", "条目数为 %1 时读取会越过目录的结尾").arg(entries));
    if (entries > directorySize / kEntrySize)
        return broken(QStringLiteral("%1 entries cannot fit in %2 bytes").arg(entries).arg(directorySize));
    if (entries > maxEntries) {
        *error = QStringLiteral("too many entries: %1").arg(entries);
        return false;
    }

    if (withEntries) {
        directory->entries.clear();
        directory->entries.reserve(int(entries));
    }
    qint64 pos = directoryStart;
    for (quint64 i = 0; i < entries; ++i) {
        const char *h = pos + kEntrySize > recordPos ? nullptr : bytes.at(pos, kEntrySize);
        if (!h || le32(h) != kEntrySignature)
            return broken(QStringLiteral("entry %1 has no header").arg(i));
        const qint64 nameLength = le16(h + 28);
        const qint64 extraLength = le16(h + 30);
        const qint64 commentLength = le16(h + 32);
        const qint64 entryEnd = pos + kEntrySize + nameLength + extraLength + commentLength;
        if (entryEnd > recordPos)
            return broken(QStringLiteral("entry %1 reaches past the directory").arg(i));
        quint64 packed = le32(h + 20);
        quint64 unpacked = le32(h + 24);
        quint64 offset = le32(h + 42);
        if (packed == kAllOnes || unpacked == kAllOnes || offset == kAllOnes) {
            const char *extra = bytes.at(pos + kEntrySize + nameLength, extraLength);
            if (!extra || !readZip64Extra(extra, extraLength, &unpacked, &packed, &offset))
                return broken(QStringLiteral("entry %1 has a broken zip64 field").arg(i));
        }
        // The entry's local header and data lie in front of the directory.
        const char *local = offset > quint64(directoryStart - shift) ? nullptr
                                                                     : bytes.at(shift + qint64(offset), kLocalSize);
        if (!local || le32(local) != kLocalSignature)
            return broken(QStringLiteral("entry %1 has no local header").arg(i));
        const quint64 dataStart = shift + offset + kLocalSize + le16(local + 26) + le16(local + 28);
        if (dataStart > quint64(directoryStart) || packed > quint64(directoryStart) - dataStart)
            return broken(QStringLiteral("the data of entry %1 reaches into the directory").arg(i));
        if (withEntries)
            directory->entries.append({quint64(pos - shift), packed, unpacked, dataStart});
        pos = entryEnd;
    }
    if (directory) {
        directory->entryCount = entries;
        directory->commentSize = commentSize;
    }
    return true;
}
