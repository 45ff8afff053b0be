#pragma once

#include <QString>

class QApplication;

// Applies the whole UTF-8 content of a style sheet file (normally a resource)
// to the application. When the file cannot be read, logs a warning and
// changes nothing.
bool applyStyleSheet(QApplication *application, const QString &path);
