/*
 * Finds and replaces control characters one UTF-16 unit at a time. contains and replaced apply the
 * same two tests, isControl and keptBreak, so they agree on which characters go.
 */
#include "core/controlcharacters.h"

namespace ControlCharacters {

namespace {

bool isControl(ushort c)
{
    return (c < 0x20 && c != '\t') || (c >= 0x7f && c <= 0x9f);
}

// Whether the character at i stays with line breaks kept.
bool keptBreak(const QString &text, int i, LineBreaks lineBreaks)
{
    if (lineBreaks != LineBreaks::Keep)
        return false;
    const ushort c = text.at(i).unicode();
    return c == '\n' || (c == '\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'));
}

} // namespace

QString replaced(const QString &text, LineBreaks lineBreaks)
{
    // Text with nothing to replace is returned as it is, without a deep copy.
    if (!contains(text, lineBreaks))
        return text;
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        // keptBreak looks at the untouched text; indexes match because one unit replaces one. With
        // Keep, "a\r\nb\rc" loses only its second CR.
        if (isControl(out.at(i).unicode()) && !keptBreak(text, i, lineBreaks))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString replaced(const QByteArray &latin1, LineBreaks lineBreaks)
{
    // Latin-1 maps each byte to the code point of the same value, so bytes 0x80 to 0x9f arrive as
    // C1 controls and are replaced.
    return replaced(QString::fromLatin1(latin1), lineBreaks);
}

bool contains(const QString &text, LineBreaks lineBreaks)
{
    for (int i = 0; i < text.size(); ++i) {
        if (isControl(text.at(i).unicode()) && !keptBreak(text, i, lineBreaks))
            return true;
    }
    return false;
}

} // namespace ControlCharacters
