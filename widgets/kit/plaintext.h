#pragma once

#include "ostrel_widgets_export.h"

#include <QString>

// Texts from outside the program (a server's, a panel's, a device's name)
// shown as they stand. A label shows them so with Qt::PlainText; a tool tip,
// which Qt reads as markup whenever it looks like markup, needs toolTip().
namespace PlainText {

// The text as a tool tip that shows it as it stands.
OSTREL_WIDGETS_EXPORT QString toolTip(const QString &text);

} // namespace PlainText
