#pragma once

#include "ostrel_widgets_export.h"

#include <QString>

class QFont;
class QLabel;
class QPaintDevice;

// Texts from outside the program (a server's, a panel's, a device's name)
// shown as they stand: never read as markup, their control characters
// replaced (ControlCharacters, line breaks kept), never wider than the
// window has room for. A tool tip, which Qt reads as markup whenever it
// looks like markup, needs toolTip().
namespace PlainText {

// The text as a tool tip that shows it as it stands.
OSTREL_WIDGETS_EXPORT QString toolTip(const QString &text);

// The text as a label may show it: its control characters replaced, its
// line breaks kept.
OSTREL_WIDGETS_EXPORT QString visible(const QString &text);

// The text in at most maxLines lines no wider than width in the font, broken
// at word boundaries or, where a word is wider than a line, anywhere; past
// the last line the text is elided ("…"). cut tells whether any of it is
// left out.
OSTREL_WIDGETS_EXPORT QString fitted(const QString &text, const QFont &font, QPaintDevice *device, int width,
                                     int maxLines, bool *cut = nullptr);

// Shows the text in the label as plain text, fitted into at most maxLines
// lines. With maxWidth < 0 the lines are as wide as the label is, which
// never asks its layout for width of its own (its horizontal policy becomes
// Ignored); otherwise they are at most maxWidth wide and the label asks for
// their width. A text cut short is the label's tool tip. The label follows
// its own resizes and font changes.
OSTREL_WIDGETS_EXPORT void setText(QLabel *label, const QString &text, int maxLines = 1, int maxWidth = -1);
// The whole text last given to setText (the label's own text before that).
OSTREL_WIDGETS_EXPORT QString text(const QLabel *label);

} // namespace PlainText
