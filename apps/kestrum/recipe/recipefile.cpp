/*
 * Writes recipe groups and discrete recipes to a device through QDataStream and reads them back.
 * The write and read helpers mirror each other field by field, so a change of order or type on one
 * side needs the same change on the other and in the minimum sizes. Reading goes through one
 * Reader, which holds the device and a failure mark; once set, that mark stays, and read turns it
 * into Corrupt. The group count comes first, then the groups, then, if asked for, a discrete count
 * and its recipes.
 */
#include "recipefile.h"

#include <QDataStream>
#include <QFile>
#include <QtEndian>

namespace {

// Least number of bytes each streamed item takes; counts are checked against them.
constexpr qint64 kTextBytes = 4;
constexpr qint64 kAddressBytes = 4 + 1 + 1 + 1 + 4 + 4 + 1;
constexpr qint64 kVectorBytes = 4;
// Flags, two addresses of 19, numbers, then texts and vectors at their shortest: 4 + 38 + 11 + 20
// + 20 = 93. A figure above the true minimum would make recordCount refuse valid files.
constexpr qint64 kGroupBytes = 4 + 2 * kAddressBytes + 1 + 4 + 4 + 2 + 5 * kTextBytes + 5 * kVectorBytes;
constexpr qint64 kElementBytes = 1 + 4 * 4 + kAddressBytes + 3 * kTextBytes + kVectorBytes;
constexpr qint64 kDiscreteBytes = 1 + 4 + kAddressBytes + 2 * kTextBytes + 1 + 4 * kVectorBytes;

void writeFlag(QDataStream &out, bool flag)
{
    out << qint8(flag ? 1 : 0);
}

void writeGroup(QDataStream &out, const RecipeGroup &g)
{
    writeFlag(out, g.spareFlag);
    writeFlag(out, g.readSameAsWrite);
    writeFlag(out, g.readFromPlc);
    writeFlag(out, g.writeToPlc);
    out << g.readAddress << g.writeAddress << g.dataType << g.recipeLength << g.spareNumber
        << g.recipeCount << g.spareText2 << g.description << g.spareText3 << g.spareText1
        << g.name << g.typeRowFlags << g.spareFlags << g.values << g.recipeNames << g.spareList;
}

void writeElement(QDataStream &out, const DiscreteRecipeElement &e)
{
    writeFlag(out, e.scaled);
    out << e.dataType << e.displayType << e.decimalDigits << e.totalDigits << e.address
        << e.typeName << e.gain << e.offset << e.names;
}

void writeDiscrete(QDataStream &out, const DiscreteRecipe &d)
{
    writeFlag(out, d.spareFlag1);
    out << d.recipeCount << d.address << d.spareText << d.name;
    writeFlag(out, d.spareFlag2);
    // The element count is written by hand, and readDiscrete takes it back through Reader::count.
    out << d.spareList << qint32(d.elements.size());
    for (const DiscreteRecipeElement &e : d.elements)
        writeElement(out, e);
    out << d.values << d.recipeNames;
}

// Reads with every count checked against the bytes left, so a damaged file
// can neither allocate beyond its own size nor read past its end unnoticed.
class Reader
{
public:
    explicit Reader(QIODevice *device) : m_device(device), m_in(device) {}

    bool ok() const { return m_ok && m_in.status() == QDataStream::Ok; }
    bool atEnd() const { return m_device->atEnd(); }
    qint64 left() const { return m_device->bytesAvailable(); }

    bool flag()
    {
        qint8 v = 0;
        m_in >> v;
        return v != 0;
    }
    template<typename T> T number()
    {
        T v = 0;
        m_in >> v;
        return v;
    }

    QString text()
    {
        quint32 bytes = 0;
        m_in >> bytes;
        // This length marks a null string, and 0 an empty one; the two are kept apart.
        if (bytes == 0xFFFFFFFFu)
            return QString();
        // The length is in bytes of UTF-16, two per unit, so 6 bytes make 3 units and an odd
        // number means damage.
        if ((bytes & 1u) || qint64(bytes) > left()) {
            fail();
            return QString();
        }
        if (bytes == 0)
            return QLatin1String("");
        QByteArray raw(int(bytes), Qt::Uninitialized);
        if (m_in.readRawData(raw.data(), int(bytes)) != int(bytes)) {
            fail();
            return QString();
        }
        QString s(int(bytes / 2), Qt::Uninitialized);
        // QDataStream writes big-endian by default, so the units are turned into the host's order.
        qFromBigEndian<ushort>(raw.constData(), s.size(), s.data());
        return s;
    }

    // A count of items that take at least itemBytes each; -1 when it cannot fit.
    int count(qint64 itemBytes)
    {
        quint32 n = 0;
        m_in >> n;
        // The product is taken in 64 bits so that it cannot wrap. For texts at 4 bytes each, a
        // count of 1000 needs 4000 bytes left. The last test keeps the cast to int from going
        // negative.
        if (!ok() || qint64(n) * itemBytes > left() || n > 0x7FFFFFFFu) {
            fail();
            return -1;
        }
        return int(n);
    }

    QVector<qint8> bytes()
    {
        QVector<qint8> v;
        const int n = count(1);
        // Covers an empty vector and a refused count alike; for the latter, the failure is already
        // recorded.
        if (n <= 0)
            return v;
        v.resize(n);
        if (m_in.readRawData(reinterpret_cast<char *>(v.data()), n) != n)
            fail();
        return v;
    }

    QVector<QString> texts()
    {
        QVector<QString> v;
        const int n = count(kTextBytes);
        if (n <= 0)
            return v;
        v.reserve(n);
        // The count was checked against the shortest possible items, so longer ones can still run
        // out of bytes; ok() then ends the loop.
        for (int i = 0; i < n && ok(); ++i)
            v.append(text());
        return v;
    }

    QStringList textList()
    {
        QStringList v;
        const int n = count(kTextBytes);
        if (n <= 0)
            return v;
        v.reserve(n);
        for (int i = 0; i < n && ok(); ++i)
            v.append(text());
        return v;
    }

    QVector<QVector<QString>> textTable()
    {
        QVector<QVector<QString>> v;
        const int n = count(kVectorBytes);
        if (n <= 0)
            return v;
        v.reserve(n);
        for (int i = 0; i < n && ok(); ++i)
            v.append(texts());
        return v;
    }

    // Follows the order of operator<< for RecipeAddress, with byte3 last. number is left as it
    // was.
    void address(RecipeAddress &a)
    {
        a.addressText = text();
        a.byte0 = number<qint8>();
        a.byte1 = number<qint8>();
        a.byte2 = number<qint8>();
        a.secondText = text();
        a.thirdText = text();
        a.byte3 = number<qint8>();
    }

    void fail() { m_ok = false; }

private:
    QIODevice *m_device;
    QDataStream m_in;
    bool m_ok = true;
};

void readGroup(Reader &r, RecipeGroup &g)
{
    g.spareFlag = r.flag();
    g.readSameAsWrite = r.flag();
    g.readFromPlc = r.flag();
    g.writeToPlc = r.flag();
    r.address(g.readAddress);
    r.address(g.writeAddress);
    g.dataType = r.number<qint8>();
    g.recipeLength = r.number<qint32>();
    g.spareNumber = r.number<qint32>();
    g.recipeCount = r.number<qint16>();
    g.spareText2 = r.text();
    g.description = r.text();
    g.spareText3 = r.text();
    g.spareText1 = r.text();
    g.name = r.text();
    g.typeRowFlags = r.bytes();
    g.spareFlags = r.bytes();
    g.values = r.texts();
    g.recipeNames = r.textTable();
    g.spareList = r.textList();
}

void readElement(Reader &r, DiscreteRecipeElement &e)
{
    e.scaled = r.flag();
    e.dataType = r.number<qint32>();
    e.displayType = r.number<qint32>();
    e.decimalDigits = r.number<qint32>();
    e.totalDigits = r.number<qint32>();
    r.address(e.address);
    e.typeName = r.text();
    e.gain = r.text();
    e.offset = r.text();
    e.names = r.texts();
}

void readDiscrete(Reader &r, DiscreteRecipe &d)
{
    d.spareFlag1 = r.flag();
    d.recipeCount = r.number<qint32>();
    r.address(d.address);
    d.spareText = r.text();
    d.name = r.text();
    d.spareFlag2 = r.flag();
    d.spareList = r.textList();
    // A refused count comes back as -1, so the loop does not run. The reads after it still happen,
    // but the failure mark stays set.
    const int elements = r.count(kElementBytes);
    for (int i = 0; i < elements && r.ok(); ++i) {
        DiscreteRecipeElement e;
        readElement(r, e);
        d.elements.append(e);
    }
    d.values = r.textTable();
    d.recipeNames = r.textTable();
}

// A stored count: signed, a negative one reads no record.
int recordCount(Reader &r, qint64 itemBytes, qint32 *stored)
{
    const qint32 n = r.number<qint32>();
    *stored = n;
    if (!r.ok())
        return -1;
    if (n <= 0)
        return 0;
    // Ten groups need at least 930 bytes left; with fewer, the file is refused before the first
    // record is read.
    if (qint64(n) * itemBytes > r.left()) {
        r.fail();
        return -1;
    }
    return n;
}

} // namespace

namespace RecipeFile {

bool write(QIODevice *device, const QVector<RecipeGroup> &groups,
           const QVector<DiscreteRecipe> &discrete, bool withDiscrete)
{
    QDataStream out(device);
    out << qint32(groups.size());
    for (const RecipeGroup &g : groups)
        writeGroup(out, g);
    // Without discrete recipes not even a zero count is written, and read tells the variants apart
    // by that. An empty list with withDiscrete set still adds 4 bytes.
    if (withDiscrete) {
        out << qint32(discrete.size());
        for (const DiscreteRecipe &d : discrete)
            writeDiscrete(out, d);
    }
    return out.status() == QDataStream::Ok;
}

// On Corrupt, contents can hold the records read up to the failure, the last one perhaps half
// filled, so callers must test the status first.
ReadStatus read(QIODevice *device, Contents *contents)
{
    *contents = Contents();
    Reader r(device);
    const int groups = recordCount(r, kGroupBytes, &contents->groupCount);
    for (int i = 0; i < groups && r.ok(); ++i) {
        RecipeGroup g;
        readGroup(r, g);
        contents->groups.append(g);
    }
    if (!r.ok())
        return ReadStatus::Corrupt;
    if (r.atEnd())
        return ReadStatus::Ok; // the variant without discrete recipes
    const int discrete = recordCount(r, kDiscreteBytes, &contents->discreteCount);
    for (int i = 0; i < discrete && r.ok(); ++i) {
        DiscreteRecipe d;
        readDiscrete(r, d);
        contents->discrete.append(d);
    }
    // Bytes behind the last record mean the file is not what it claims to be.
    return r.ok() && r.atEnd() ? ReadStatus::Ok : ReadStatus::Corrupt;
}

// Clearing here matters for OpenFailed, where the device version, which clears as well, is not
// reached.
ReadStatus read(const QString &path, Contents *contents)
{
    *contents = Contents();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadStatus::OpenFailed;
    return read(&file, contents);
}

} // namespace RecipeFile
