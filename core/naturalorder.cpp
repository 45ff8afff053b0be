/*
 * Orders names by the text before their trailing digits, then by the number those digits form.
 * splitAt does the parsing for both the public split and naturalCompare, and the less-than
 * functions are true just for result 2, so equal names are not less than each other, as sorting
 * requires.
 */
#include "core/naturalorder.h"

#include <limits>

namespace {

inline bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Index where the trailing digit run starts, and its value (0 on overflow).
int splitAt(const QString &text, int *value)
{
    const QChar *data = text.constData();
    int start = text.size();
    while (start > 0 && isAsciiDigit(data[start - 1]))
        --start;
    qint64 number = 0;
    for (int i = start; i < text.size(); ++i) {
        number = number * 10 + (data[i].unicode() - u'0');
        // Testing after each digit keeps the qint64 itself from overflowing. 2147483647 is kept
        // and 2147483648 becomes 0, yet start still excludes the digits from the prefix.
        if (number > std::numeric_limits<int>::max()) {
            number = 0;
            break;
        }
    }
    *value = int(number);
    return start;
}

} // namespace

int splitTrailingNumber(const QString &text, QString *prefix)
{
    int value = 0;
    const int start = splitAt(text, &value);
    if (prefix)
        *prefix = text.left(start);
    return value;
}

int naturalCompare(const QString &a, const QString &b)
{
    int na = 0, nb = 0;
    const int la = splitAt(a, &na);
    const int lb = splitAt(b, &nb);
    const int order = QStringRef(&a, 0, la).compare(QStringRef(&b, 0, lb), Qt::CaseSensitive);
    if (order == 0)
        return na == nb ? 1 : (na < nb ? 2 : 0);
    return order < 0 ? 2 : 0;
}

int naturalCompareFirst(const QStringList &a, const QStringList &b)
{
    // Empty lists therefore sort after filled ones, and two empty lists tie.
    if (a.isEmpty())
        return 1;
    if (b.isEmpty())
        return 2;
    return naturalCompare(a.first(), b.first());
}

bool naturalLessThan(const QString &a, const QString &b)
{
    return naturalCompare(a, b) == 2;
}

bool naturalLessThanFirst(const QStringList &a, const QStringList &b)
{
    return naturalCompareFirst(a, b) == 2;
}
