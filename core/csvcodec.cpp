#include "core/csvcodec.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The longest text a QString holds here, with room for its terminator.
constexpr qsizetype kLargestText = qsizetype(std::numeric_limits<int>::max() / int(sizeof(QChar))) - 64;

// Length of the line end ("\r\n", lone "\r" or lone "\n") at pos, 0 if none.
inline int lineEndAt(const QChar *d, int n, int pos)
{
    if (pos >= n)
        return 0;
    if (d[pos] == QLatin1Char('\n'))
        return 1;
    if (d[pos] == QLatin1Char('\r'))
        return pos + 1 < n && d[pos + 1] == QLatin1Char('\n') ? 2 : 1;
    return 0;
}

} // namespace

CSVCodec::CSVCodec()
    : m_separator(QStringLiteral(","))
    , m_lineEnd(QStringLiteral("\r\n"))
    , m_quote(QStringLiteral("\""))
{
}

CSVCodec::~CSVCodec() = default;

QString CSVCodec::coding(const QList<QStringList> &rows)
{
    const QString escapedQuote = m_quote + m_quote;
    const QChar quote = m_quote.at(0);

    // The exact size, escaped quotes included, so the text is written once
    // into one block that never grows: growing a block, or shrinking one
    // sized for the worst case, costs more in fresh pages than this sweep.
    qsizetype size = 0;
    for (const QStringList &row : rows) {
        for (const QString &field : row) {
            size += field.size() + 2 * m_quote.size() + m_separator.size();
            size += (escapedQuote.size() - m_quote.size()) * field.count(quote);
        }
        size += m_lineEnd.size() - (row.isEmpty() ? 0 : m_separator.size());
    }
    if (size > kLargestText) {
        qWarning("CSVCodec::coding: the text would exceed the largest string");
        return QString();
    }

    QString result(int(size), Qt::Uninitialized);
    QChar *out = result.data();
    const auto put = [&out](const QChar *from, int n) {
        std::memcpy(out, from, size_t(n) * sizeof(QChar));
        out += n;
    };
    const auto putText = [&put](const QString &text) { put(text.constData(), text.size()); };
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            const QString &field = row.at(i);
            if (i > 0)
                putText(m_separator);
            putText(m_quote);
            // Each quote becomes its escaped form, the rest is copied in spans.
            const QChar *d = field.constData();
            const int n = field.size();
            int start = 0;
            for (int pos = 0; pos < n; ++pos) {
                if (d[pos] != quote)
                    continue;
                put(d + start, pos - start);
                putText(escapedQuote);
                start = pos + 1;
            }
            put(d + start, n - start);
            putText(m_quote);
        }
        putText(m_lineEnd);
    }
    Q_ASSERT(out == result.constData() + result.size());
    return result;
}

QList<QStringList> CSVCodec::decoding(const QString &text)
{
    // One pass with a read position: "\r\n", a lone "\n" and a lone "\r"
    // all end a row, and inside a quoted field each becomes "\r\n"; the
    // end of the text ends the last row. Fields are copied in spans.
    const QChar *d = text.constData();
    const int n = text.size();
    const QChar quote = m_quote.at(0);
    const QChar separator = m_separator.at(0);

    QList<QStringList> rows;
    if (n == 0) {
        rows.append(QStringList(QString()));
        return rows;
    }
    QStringList row;
    const auto endRow = [&rows, &row] {
        const int width = row.size();
        rows.append(row);
        row = QStringList();
        row.reserve(width);
    };
    int pos = 0;
    while (pos < n) {
        if (d[pos] == quote) {
            ++pos;
            QString field;
            int start = pos;
            const auto take = [&](int end) {
                if (field.isEmpty())
                    field = QString(d + start, end - start);
                else
                    field.append(d + start, end - start);
            };
            for (;;) {
                if (pos >= n)
                    return rows; // the closing quote never came
                const QChar c = d[pos];
                if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                    take(pos);
                    field += m_lineEnd;
                    pos += lineEndAt(d, n, pos);
                    start = pos;
                    continue;
                }
                if (c != quote) {
                    ++pos;
                    continue;
                }
                const int next = pos + 1;
                if (next < n && d[next] == quote) {
                    take(next); // keeps one quote
                    pos = next + 1;
                    start = pos;
                } else if (next < n && d[next] == separator) {
                    take(pos);
                    row.append(field);
                    pos = next + 1;
                    break;
                } else if (next >= n || lineEndAt(d, n, next) > 0) {
                    take(pos);
                    row.append(field);
                    endRow();
                    pos = next + lineEndAt(d, n, next);
                    break;
                } else {
                    pos = next; // a lone quote is part of the field
                }
            }
        } else {
            const int start = pos;
            for (;;) {
                if (pos >= n) {
                    row.append(QString(d + start, pos - start));
                    endRow();
                    break;
                }
                const QChar c = d[pos];
                if (c == separator) {
                    row.append(QString(d + start, pos - start));
                    ++pos;
                    break;
                }
                if (const int end = lineEndAt(d, n, pos)) {
                    row.append(QString(d + start, pos - start));
                    endRow();
                    pos += end;
                    break;
                }
                ++pos;
            }
        }
    }
    // A separator just before the end leaves an empty last field.
    if (!row.isEmpty()) {
        row.append(QString());
        rows.append(row);
    }
    return rows;
}
