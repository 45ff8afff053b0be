/*
 * Cleans text in two passes: surrogates without a partner are replaced first, then separators and
 * control characters, one underscore per UTF-16 unit, so the length stays the same.
 */
#include "core/safename.h"

QString replaceLoneSurrogates(const QString &text)
{
    QString out = text;
    const int n = out.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
            ++i; // a whole pair
            continue;
        }
        if (c.isSurrogate())
            out[i] = QLatin1Char('_');
    }
    return out;
}

QString safePathComponent(const QString &text)
{
    const QString clean = replaceLoneSurrogates(text);
    QString out;
    out.reserve(clean.size());
    for (const QChar c : clean) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Checked on the finished text: ".." becomes "__", while "..." passes unchanged.
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out.fill(QLatin1Char('_'));
    return out;
}
