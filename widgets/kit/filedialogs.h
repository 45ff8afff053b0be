#pragma once

#include "ostrel_widgets_export.h"

#include <QString>
#include <QStringList>

class QWidget;

// The programs' file dialogs, always Qt's own. A dialog made with a parent
// widget takes the style sheets of every widget above it: a row's
// "background-color: transparent" or a window's bare picture rule then
// paints it black, labels and all, on an X server without a compositor.
// These dialogs have no parent widget, so only the application's sheet
// styles them; they open centred over the window of `over`, inside the
// available area of its screen, stay above it (its transient window) and are
// modal to the application, as QFileDialog's own functions are. A null `over` means the active window. Each gives the
// empty answer when cancelled; `selectedFilter` is the filter to start with
// and, on return, the one chosen.
namespace FileDialogs {

OSTREL_WIDGETS_EXPORT QString openFileName(QWidget *over, const QString &caption = QString(),
                                           const QString &dir = QString(), const QString &filter = QString(),
                                           QString *selectedFilter = nullptr);
OSTREL_WIDGETS_EXPORT QStringList openFileNames(QWidget *over, const QString &caption = QString(),
                                                const QString &dir = QString(), const QString &filter = QString(),
                                                QString *selectedFilter = nullptr);
// A name typed without a suffix gets the suffix of the chosen filter's first
// pattern before the overwrite question, so that it asks about the file that
// is written.
OSTREL_WIDGETS_EXPORT QString saveFileName(QWidget *over, const QString &caption = QString(),
                                           const QString &dir = QString(), const QString &filter = QString(),
                                           QString *selectedFilter = nullptr);
// Folders only.
OSTREL_WIDGETS_EXPORT QString existingDirectory(QWidget *over, const QString &caption = QString(),
                                                const QString &dir = QString());

} // namespace FileDialogs
