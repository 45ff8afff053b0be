/*
 * Page arithmetic on a table's vertical scroll bar, whose value is taken as the top row and whose
 * page step as the rows on one page. The functions keep no state, and a null bar yields a warning
 * and a fallback result instead of a crash.
 */
#include "history/tablepaging.h"

#include <QDebug>

namespace TablePaging {

int pageSize(const QAbstractItemView *view, const QScrollBar *bar, const QHeaderView *vertical, int rows,
             const char *className)
{
    if (!bar) {
        qWarning().noquote() << QStringLiteral("%1::pageSize: The vertical scrollbar is null").arg(QLatin1String(className));
        return rows;
    }
    const int step = bar->pageStep();
    // A step of 1 is not trusted as a page size: the row count is used instead, or for an empty
    // table the default-height rows that fit, so 300 pixels at 30 each give 10.
    if (step == 1) {
        if (rows > 0)
            return rows;
        if (vertical && vertical->defaultSectionSize() > 0)
            return view->viewport()->height() / vertical->defaultSectionSize();
        return 1;
    }
    if (step > 1)
        return step;
    qDebug().noquote() << QStringLiteral("%1::pageSize: Page size less than 0").arg(QLatin1String(className)) << step;
    return 1;
}

int firstVisibleRow(const QScrollBar *bar, const char *className)
{
    if (!bar) {
        qWarning().noquote() << QStringLiteral("%1::firstVisibleRow: The vertical scrollbar is null")
                                    .arg(QLatin1String(className));
        return 0;
    }
    return bar->value();
}

int currentPageIndex(const QScrollBar *bar, const char *className)
{
    if (!bar) {
        qWarning().noquote() << QStringLiteral("%1::currentPageIndex: The vertical scrollbar is null")
                                    .arg(QLatin1String(className));
        return 0;
    }
    // A collapsed table has no page step: page 0, never a division by zero.
    const int step = bar->pageStep();
    if (step <= 0)
        return 0;
    // Integer division: top row 25 with a step of 10 is page 2.
    const int index = bar->value() / step;
    if (index < 0) {
        qDebug().noquote() << QStringLiteral("%1::currentPageIndex: CurrentPage index less than 0")
                                  .arg(QLatin1String(className))
                           << index;
        return 0;
    }
    return index;
}

int pageCount(int rows, int pageSize)
{
    if (pageSize == 0)
        return 0;
    // Rounds up, so a partial last page counts: with 10 a page, 20 rows make 2 pages and 21 make
    // 3.
    return (rows - 1) / pageSize + 1;
}

void step(QScrollBar *bar, int direction, const char *className, const char *function)
{
    if (!bar) {
        qWarning().noquote() << QStringLiteral("%1::%2: The vertical scrollbar is null")
                                    .arg(QLatin1String(className), QLatin1String(function));
        return;
    }
    // setValue keeps the value within the bar's range, so stepping past either end stops there.
    bar->setValue(bar->value() + direction * bar->pageStep());
}

} // namespace TablePaging
