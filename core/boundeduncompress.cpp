/*
 * Inflates a size-prefixed zlib stream into a buffer of exactly the declared size. The size is
 * checked against the bound first, then a loop runs inflate until the stream ends, fails or
 * outgrows the buffer. The byte count and the last zlib code then decide between the result and a
 * refusal.
 */
#include "core/boundeduncompress.h"

#include <QtEndian>

#include <zlib.h>

#include <limits>

namespace {

QByteArray refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return QByteArray();
}

} // namespace

QByteArray boundedUncompress(const QByteArray &data, qint64 maxBytes, QString *error)
{
    if (error)
        error->clear();
    if (data.size() < 4)
        return refuse(error, QStringLiteral("shorter than its size header"));
    const qint64 declared = qFromBigEndian<quint32>(data.constData());
    // Keeps the size within an int, so the casts to int and uInt below lose nothing.
    const qint64 bound = qMin<qint64>(maxBytes, std::numeric_limits<int>::max() - 1);
    if (declared > bound)
        return refuse(error, QStringLiteral("declares %1 bytes, more than the bound of %2").arg(declared).arg(bound));
    // qCompress writes the empty array as a zero size alone.
    if (declared == 0 && data.size() == 4)
        return QByteArray();

    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK)
        return refuse(error, QStringLiteral("zlib does not start"));
    QByteArray out(int(declared), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + 4));
    zs.avail_in = uInt(data.size() - 4);
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(declared);
    // One byte of room past the declared size shows a stream that runs longer.
    char overflow = 0;
    bool intoOverflow = false;
    int rc = Z_OK;
    for (;;) {
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            break;
        // The buffer is full but the end of the stream has not been seen. A stream that fits only
        // has its trailer left and writes nothing more; a longer one fills the spare byte. With 10
        // bytes declared and 11 in the stream, total_out reaches 11.
        if (rc == Z_BUF_ERROR && zs.avail_out == 0 && !intoOverflow) {
            intoOverflow = true;
            zs.next_out = reinterpret_cast<Bytef *>(&overflow);
            zs.avail_out = 1;
            continue;
        }
        if (rc != Z_OK)
            break;
        if (intoOverflow && zs.avail_out == 0) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    const qint64 produced = qint64(zs.total_out);
    inflateEnd(&zs);
    // Tested before rc, because a stream that is too long also stops without Z_STREAM_END and
    // would be reported as truncated or corrupt.
    if (produced > declared)
        return refuse(error, QStringLiteral("inflates past its declared %1 bytes").arg(declared));
    if (rc != Z_STREAM_END)
        return refuse(error, zs.avail_in == 0 ? QStringLiteral("truncated") : QStringLiteral("corrupt"));
    // A shorter stream leaves the tail of the buffer uninitialized, so the buffer must not be
    // returned.
    if (produced != declared)
        return refuse(error, QStringLiteral("inflates to %1 bytes, not the declared %2").arg(produced).arg(declared));
    return out;
}
