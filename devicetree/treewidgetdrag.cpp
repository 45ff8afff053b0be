// Drag and drop of rows inside the same tree: the payload names the tree,
// the row's item and the row, then carries the row's state.
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include "devicetree/deviceitemfactory.h"
#include "devicetree/treegroupitem.h"

#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

qint32 TreeWidget::treeId() const
{
    return d->treeId;
}

QByteArray TreeWidget::dragPayload(TreeItem *item) const
{
    // The map must give back this very row for its item: a row the tree no longer holds, or one
    // whose item now belongs to another row, gets an empty payload.
    if (!item || !item->treeWidgetItem() || isGroup(item->treeWidgetItem()) ||
        d->itemsMap.value(item->treeWidgetItem()) != item)
        return QByteArray();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // rowFromPayload reads these fields in this same order, so the two must change together. The
    // type stands before the state because the reader needs it to create the row that then reads
    // the rest.
    stream << d->treeId << item->itemId() << item->rowId() << item->itemType();
    stream << *item;
    return bytes;
}

QMimeData *TreeWidget::dragMimeData(TreeItem *item) const
{
    const QByteArray payload = dragPayload(item);
    // Null here makes startDrag give up before a QDrag exists.
    if (payload.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), payload);
    return mime;
}

TreeItem *TreeWidget::rowFromPayload(const QByteArray &payload, QTreeWidgetItem *target, bool *created)
{
    if (created)
        *created = false;
    QDataStream stream(payload);
    qint32 tree = 0;
    qint32 itemIdentity = 0;
    qint32 rowIdentity = 0;
    QString type;
    stream >> tree >> itemIdentity;
    // An empty or cut payload fails on the stream status, one from another tree on its id.
    if (stream.status() != QDataStream::Ok || tree != d->treeId)
        return nullptr;
    // The test is by item id, not by row, so dropping a row onto itself or onto a copy of itself
    // is refused.
    if (TreeItem *targetRow = d->itemsMap.value(target, nullptr))
        if (targetRow->itemId() == itemIdentity)
            return nullptr;
    stream >> rowIdentity >> type;
    if (stream.status() != QDataStream::Ok)
        return nullptr;
    // A row replaced meanwhile (a re-sort, a move) left a copy of the same
    // item: the drop moves that copy rather than make a second one.
    TreeItem *copy = nullptr;
    // An exact row id wins at once, a mere copy only after the whole walk. With a payload of item
    // 7, row 3, a registered row 5 of item 7 is remembered, yet row 3 is still returned if it
    // turns up later.
    for (TreeItem *row : qAsConst(d->itemsMap)) {
        if (!row || row->itemId() != itemIdentity)
            continue;
        if (row->rowId() == rowIdentity)
            return row;
        copy = row;
    }
    if (copy)
        return copy;
    TreeItem *row = DeviceItemFactory::create(type);
    if (!row)
        return nullptr;
    // The stream now stands just behind the type, where dragPayload wrote the row's state.
    if (!row->operator<<(stream)) {
        delete row;
        return nullptr;
    }
    if (created)
        *created = true;
    return row;
}

void TreeWidget::startDrag(Qt::DropActions supportedActions)
{
    QTreeWidgetItem *current = currentItem();
    if (!current || isGroup(current))
        return;
    TreeItem *row = d->itemsMap.value(current, nullptr);
    if (!row)
        return;
    QMimeData *mime = dragMimeData(row);
    if (!mime)
        return;
    QRect rect = visualItemRect(current);
    rect.adjust(0, 0, 1, 1);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(viewport()->grab(rect));
    // The drag's loop holds the tree as an open menu does: a re-sort
    // meanwhile would replace the dragged row under the drop.
    QPointer<TreeWidget> self(this);
    d->hold();
    drag->exec(supportedActions, Qt::MoveAction);
    // exec runs a nested event loop in which the tree may be destroyed, and d with it, so the hold
    // is released only if the tree still lives.
    if (self)
        d->release();
}

void TreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (dragDropMode() == QAbstractItemView::InternalMove &&
        (event->source() != this || !(event->possibleActions() & Qt::MoveAction)))
        return;
    if (event->mimeData()->hasFormat(QString::fromLatin1(kMimeType))) {
        event->acceptProposedAction();
        setState(QAbstractItemView::DraggingState);
    } else {
        event->ignore();
    }
}

void TreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class goes first, so that the ignore or accept below has the last word on the
    // event.
    QTreeWidget::dragMoveEvent(event);
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kMimeType))) {
        event->ignore();
        if (d->expandTimer)
            d->expandTimer->stop();
        return;
    }
    QTreeWidgetItem *item = itemAt(event->pos());
    // The row under the pointer becomes current because expandCurrentItem, run by the timer, works
    // on the current item. The change also stops a running timer, so it must come before the start
    // below: after 300 ms over one group, moving to another gives that one its full 500 ms.
    if (item)
        setCurrentItem(item);
    if (item && isGroup(item)) {
        if (!d->expandTimer) {
            d->expandTimer = new QTimer(this);
            d->expandTimer->setSingleShot(true);
            d->expandTimer->setInterval(500);
            connect(d->expandTimer, &QTimer::timeout, this, &TreeWidget::expandCurrentItem);
            connect(this, &QTreeWidget::currentItemChanged, d->expandTimer, &QTimer::stop);
        }
        // Moves within one group leave the timer running; restarting it each time would keep a
        // slightly moving pointer from ever opening the group.
        if (!d->expandTimer->isActive())
            d->expandTimer->start();
    } else if (d->expandTimer) {
        d->expandTimer->stop();
    }
    event->acceptProposedAction();
}

void TreeWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTreeWidget::dragLeaveEvent(event);
}

void TreeWidget::dropEvent(QDropEvent *event)
{
    if (d->expandTimer) {
        // With the pointer null, the next drag over a group builds the timer and its connections
        // anew.
        d->expandTimer->deleteLater();
        d->expandTimer = nullptr;
    }
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kMimeType)) || event->source() != this) {
        event->ignore();
        return;
    }
    bool created = false;
    TreeItem *row = rowFromPayload(event->mimeData()->data(QString::fromLatin1(kMimeType)), itemAt(event->pos()),
                                   &created);
    if (!row) {
        event->ignore();
        return;
    }
    // Moved meanwhile (a copy of another item): the row of that key moves.
    if (created && !row->key().isEmpty()) {
        // The registered row takes over and created is cleared, or the cleanup after dropItem
        // could take a row of the tree for its own.
        if (TreeItem *registered = findItem(row->key())) {
            delete row;
            row = registered;
            created = false;
        }
    }
    dropItem(row, event);
    // A row made from the payload that the drop did not place (its device
    // gone meanwhile) is the drop's own to delete.
    if (created && (!row->treeWidgetItem() || d->itemsMap.value(row->treeWidgetItem(), nullptr) != row))
        delete row;
    event->setDropAction(Qt::MoveAction);
    event->acceptProposedAction();
    setState(QAbstractItemView::NoState);
}

void TreeWidget::dropItem(TreeItem *item, QDropEvent *event)
{
    if (!item || !event)
        return;
    QTreeWidgetItem *target = itemAt(event->pos());
    const QRect rect = target ? visualItemRect(target) : QRect();
    // A row spanning y 40 to 59 has its middle at 49: a drop at 49 counts as above, at 50 as
    // below.
    const bool below = rect.isValid() && event->pos().y() > (rect.top() + rect.bottom()) / 2;
    if (target && isGroup(target)) {
        addItem(item, groupNameOf(target), -1);
    } else if (!target || !target->parent()) {
        // Between top-level rows the item keeps its own group name; a drop on the lower half of
        // the row at index 3 asks for index 4, and one on empty space passes -1.
        const int index = target ? indexOfTopLevelItem(target) + (below ? 1 : 0) : -1;
        addItem(item, item->groupName(), index);
    } else {
        // Here the index counts among the children of the target's parent, and the item takes the
        // target's group.
        addItem(item, groupNameOf(target), target->parent()->indexOfChild(target) + (below ? 1 : 0));
    }
}
