#include "widgets/kit/plaintext.h"

#include <QTextDocument>

namespace PlainText {

QString toolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped inside markup of its own; its line breaks and blanks kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace PlainText
