/*
 * Embeds a QWidget in a screen through a graphics proxy, made on the first setWidget call and
 * refitted when the item's bounds change.
 */
#include "screen/widgetitem.h"

#include "screen/widgetitem_p.h"

#include <QtMath>

WidgetItem::WidgetItem(WidgetItemPrivate &dd, AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(dd, parent, scene)
{
}

WidgetItem::~WidgetItem() = default;

bool WidgetItem::setWidget(QWidget *widget)
{
    OSTREL_ITEM_D(WidgetItem);
    if (!dd->proxy) {
        dd->proxy = new QGraphicsProxyWidget(this, Qt::WindowFlags());
        connect(this, &AbstractItem::boundSelfChanged, this, &WidgetItem::updateWidgetGeometry);
    }
    dd->proxy->setWidget(widget);
    updateWidgetGeometry();
    return true;
}

QWidget *WidgetItem::widget() const
{
    auto *dd = static_cast<const WidgetItemPrivate *>(d_func());
    return dd->proxy ? dd->proxy->widget() : nullptr;
}

void WidgetItem::updateWidgetGeometry()
{
    OSTREL_ITEM_D(WidgetItem);
    if (!dd->proxy)
        return;
    // The edges are rounded, not the width, so items that share an edge still meet: x 10.4 and
    // width 20.4 give 10 to 31, a width of 21.
    const QRectF r = getKeyPointsBoundRect();
    const int left = qRound(r.x());
    const int top = qRound(r.y());
    const int right = qRound(r.x() + r.width());
    const int bottom = qRound(r.y() + r.height());
    dd->proxy->setGeometry(QRectF(left, top, right - left, bottom - top));
}
