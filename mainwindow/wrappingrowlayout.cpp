/*
 * Lays items out from left to right and starts a new line when the next one no longer fits.
 * arrange() does both the measuring for heightForWidth() and the placing for setGeometry(), so the
 * reported height and the real lines agree. Items that report themselves empty, such as hidden
 * widgets, take no space.
 */
#include "mainwindow/wrappingrowlayout.h"

#include <QWidget>

WrappingRowLayout::WrappingRowLayout(QWidget *parent)
    : QLayout(parent)
{
}

// The layout owns its items. Deleting a widget's item does not delete the widget, which belongs to
// its parent.
WrappingRowLayout::~WrappingRowLayout()
{
    qDeleteAll(m_items);
}

void WrappingRowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int WrappingRowLayout::count() const
{
    return m_items.size();
}

// value() gives null for an index out of range, which is how Qt's layout code notices the end.
QLayoutItem *WrappingRowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

// Ownership of the returned item passes to the caller.
QLayoutItem *WrappingRowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations WrappingRowLayout::expandingDirections() const
{
    return {};
}

bool WrappingRowLayout::hasHeightForWidth() const
{
    return true;
}

int WrappingRowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// Takes the widest item, not the sum, since each item may stand on a line of its own: 80x20 and
// 50x30 give 80x30 plus margins.
QSize WrappingRowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Asks for room for a single line: widths 100 and 60 with spacing 6 give 166 plus margins.
QSize WrappingRowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = qMax(height, hint.height());
        ++shown;
    }
    if (shown > 1)
        width += (shown - 1) * spacing();
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WrappingRowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

namespace {

// True for policies such as Preferred and Expanding, false for Fixed and Maximum and for items
// without a widget.
bool mayGrow(QLayoutItem *item)
{
    const QWidget *widget = item->widget();
    return widget && (widget->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag);
}

} // namespace

int WrappingRowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int gap = qMax(0, spacing());
    const int room = qMax(0, area.width());

    struct Placed
    {
        QLayoutItem *item;
        int width;
    };
    QList<Placed> line;
    int used = 0;
    int lineHeight = 0;
    int y = area.y();
    bool firstLine = true;

    auto finishLine = [&] {
        if (line.isEmpty())
            return;
        // The gap goes before each line but the first, so none is left over at the bottom.
        if (!firstLine)
            y += gap;
        firstLine = false;
        if (apply) {
            int growers = 0;
            for (const Placed &p : line)
                growers += mayGrow(p.item) ? 1 : 0;
            int spare = qMax(0, room - used);
            int x = area.x();
            for (const Placed &p : line) {
                int width = p.width;
                if (growers > 0 && mayGrow(p.item)) {
                    // Dividing what is left by the growers still to come loses no pixel: 31 over
                    // two gives 15, then 16. What a capped item cannot use goes to the growers
                    // after it.
                    const int share = spare / growers;
                    width = qMin(width + share, p.item->maximumSize().width());
                    spare -= width - p.width;
                    --growers;
                }
                p.item->setGeometry(QRect(x, y, width, lineHeight));
                x += width + gap;
            }
        }
        y += lineHeight;
        line.clear();
        used = 0;
        lineHeight = 0;
    };

    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const int width = qMin(hint.width(), room);
        // With room 200, gap 10 and three items of 80, two use 170 and the third would need 260,
        // so it wraps. The check for an empty line keeps an item as wide as the room from wrapping
        // forever onto nothing.
        if (!line.isEmpty() && used + gap + width > room)
            finishLine();
        used += (line.isEmpty() ? 0 : gap) + width;
        lineHeight = qMax(lineHeight, hint.height());
        line.append({item, width});
    }
    // The loop closes a line only when another item overflows it, so the last one is still open
    // here.
    finishLine();
    return y - area.y() + m.top() + m.bottom();
}
