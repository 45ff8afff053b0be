#include "core/csvcodec.h"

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
    QString result;
    for (const QStringList &row : rows) {
        for (const QString &field : row) {
            QString copy = field;
            copy.replace(m_quote, escapedQuote);
            result += m_quote;
            result += copy;
            result += m_quote;
            result += m_separator;
        }
        if (!row.isEmpty())
            result.chop(m_separator.size());
        result += m_lineEnd;
    }
    return result;
}

QList<QStringList> CSVCodec::decoding(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    s.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    s.replace(QLatin1String("\r"), m_lineEnd);
    if (!s.endsWith(m_lineEnd))
        s += m_lineEnd;

    const QString doubledQuote = m_substitutions.value(m_quote);
    const QString quoteSeparator = m_substitutions.value(m_separator);
    const QString quoteLineEnd = m_substitutions.value(m_lineEnd);

    // Walk the text with a read position instead of cutting it from the
    // front, so decoding stays linear in the text's length.
    const int n = s.size();
    auto startsWith = [&s, n](int pos, const QString &token) {
        return pos + token.size() <= n && s.midRef(pos, token.size()) == token;
    };

    QList<QStringList> rows;
    QStringList row;
    QString field;
    int pos = 0;
    while (pos < n) {
        if (startsWith(pos, m_quote)) {
            pos += m_quote.size();
            for (;;) {
                if (pos >= n)
                    return rows; // the closing quote never came
                if (startsWith(pos, doubledQuote)) {
                    pos += doubledQuote.size();
                    field += m_quote;
                } else if (startsWith(pos, quoteSeparator)) {
                    pos += quoteSeparator.size();
                    row.append(field);
                    field.clear();
                    break;
                } else if (startsWith(pos, quoteLineEnd)) {
                    pos += quoteLineEnd.size();
                    row.append(field);
                    rows.append(row);
                    field.clear();
                    row.clear();
                    break;
                } else {
                    field += s.at(pos);
                    ++pos;
                }
            }
        } else {
            for (;;) {
                if (startsWith(pos, m_separator)) {
                    pos += m_separator.size();
                    row.append(field);
                    field.clear();
                    break;
                }
                if (startsWith(pos, m_lineEnd)) {
                    pos += m_lineEnd.size();
                    row.append(field);
                    rows.append(row);
                    field.clear();
                    row.clear();
                    break;
                }
                field += s.at(pos);
                ++pos;
                if (pos >= n)
                    return rows;
            }
        }
    }
    return rows;
}
