#pragma once

#include "ostrel_widgets_export.h"

#include <QString>

class QApplication;

// Reads a style sheet (up to its first zero byte) and gives it to the
// application: in place of its style sheet, or after it when append is set.
// False, with a warning, when the file cannot be read.
OSTREL_WIDGETS_EXPORT bool applyStyleSheet(QApplication *app, const QString &path, bool append = false);
