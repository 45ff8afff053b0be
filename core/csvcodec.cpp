#include "core/csvcodec.h"

#include <QDebug>

#include <cstring>
#include <limits>

namespace {

// Every "\r\n", lone "\n" and lone "\r" becomes lineEnd, and the text ends
// with lineEnd. One pass: QString::replace moves the tail of the text for
// each batch of matches when the text grows.
QString normalizedLines(const QString &text, const QString &lineEnd)
{
    const QChar *d = text.constData();
    const int n = text.size();
    QString out;
    out.reserve(n + n / 8 + lineEnd.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        out.append(d + start, i - start);
        out += lineEnd;
        if (c == QLatin1Char('\r') && i + 1 < n && d[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    out.append(d + start, n - start);
    if (!out.endsWith(lineEnd))
        out += lineEnd;
    return out;
}

} // namespace

CSVCodec::CSVCodec()
    : m_separator(QStringLiteral(","))
    , m_lineEnd(QStringLiteral("\r\n"))
    , m_quote(QStringLiteral("\""))
{
    m_substitutions.insert(m_separator, m_quote + m_separator);
    m_substitutions.insert(m_lineEnd, m_quote + m_lineEnd);
    m_substitutions.insert(m_quote, m_quote + m_quote);
}

CSVCodec::~CSVCodec() = default;

QString CSVCodec::coding(const QList<QStringList> &rows)
{
    const QString escapedQuote = m_substitutions.value(m_quote);
    const QChar quote = m_quote.at(0);

    // The exact size, escaped quotes included, so the text is written once
    // into one block that never has to grow.
    qsizetype size = 0;
    for (const QStringList &row : rows) {
        for (const QString &field : row) {
            size += field.size() + 2 * m_quote.size() + m_separator.size();
            size += (escapedQuote.size() - m_quote.size()) * field.count(quote);
        }
        size += m_lineEnd.size() - (row.isEmpty() ? 0 : m_separator.size());
    }
    if (size > qsizetype(std::numeric_limits<int>::max() / int(sizeof(QChar))) - 64) {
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
    const QString s = normalizedLines(text, m_lineEnd);

    const QString doubledQuote = m_substitutions.value(m_quote);
    const QString quoteSeparator = m_substitutions.value(m_separator);
    const QString quoteLineEnd = m_substitutions.value(m_lineEnd);

    // The text is walked with a read position instead of being cut from the
    // front, and fields are copied in spans, so decoding stays linear.
    const QChar *d = s.constData();
    const int n = s.size();
    auto at = [d, n](int pos, const QString &token) {
        return pos + token.size() <= n
            && std::memcmp(d + pos, token.constData(), size_t(token.size()) * sizeof(QChar)) == 0;
    };
    const QChar quote = m_quote.at(0);
    const QChar separatorStart = m_separator.at(0);
    const QChar lineEndStart = m_lineEnd.at(0);

    QList<QStringList> rows;
    QStringList row;
    int pos = 0;
    while (pos < n) {
        if (at(pos, m_quote)) {
            pos += m_quote.size();
            QString field;
            int start = pos;
            for (;;) {
                if (pos >= n)
                    return rows; // the closing quote never came
                if (d[pos] != quote) {
                    ++pos;
                    continue;
                }
                if (at(pos, doubledQuote)) {
                    field.append(d + start, pos - start);
                    field += m_quote;
                    pos += doubledQuote.size();
                    start = pos;
                } else if (at(pos, quoteSeparator)) {
                    field.append(d + start, pos - start);
                    pos += quoteSeparator.size();
                    row.append(field);
                    break;
                } else if (at(pos, quoteLineEnd)) {
                    field.append(d + start, pos - start);
                    pos += quoteLineEnd.size();
                    row.append(field);
                    rows.append(row);
                    row.clear();
                    break;
                } else {
                    ++pos; // a lone quote is part of the field
                }
            }
        } else {
            const int start = pos;
            for (;;) {
                if (d[pos] == separatorStart && at(pos, m_separator)) {
                    row.append(QString(d + start, pos - start));
                    pos += m_separator.size();
                    break;
                }
                if (d[pos] == lineEndStart && at(pos, m_lineEnd)) {
                    row.append(QString(d + start, pos - start));
                    rows.append(row);
                    row.clear();
                    pos += m_lineEnd.size();
                    break;
                }
                ++pos;
                if (pos >= n)
                    return rows;
            }
        }
    }
    return rows;
}
