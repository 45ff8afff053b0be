#pragma once

// The table page arithmetic of both historical tables, over a vertical
// scroll bar with per-row scrolling. Messages carry the table's class name.

#include "ostrel_history_export.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScrollBar>

namespace TablePaging {

OSTREL_HISTORY_EXPORT int pageSize(const QAbstractItemView *view, const QScrollBar *bar, const QHeaderView *vertical, int rows,
             const char *className);
OSTREL_HISTORY_EXPORT int firstVisibleRow(const QScrollBar *bar, const char *className);
OSTREL_HISTORY_EXPORT int currentPageIndex(const QScrollBar *bar, const char *className);
OSTREL_HISTORY_EXPORT int pageCount(int rows, int pageSize);
OSTREL_HISTORY_EXPORT void step(QScrollBar *bar, int direction, const char *className, const char *function);

} // namespace TablePaging
