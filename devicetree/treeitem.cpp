#include "devicetree/treeitem.h"
#include "devicetree/deferreddeleter.h"
#include "devicetree/treeitem_p.h"
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include "core/naturalorder.h"

#include <QAction>
#include <QAtomicInt>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QMetaMethod>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>

namespace {

const char kDefaultWidgetStyle[] = "QWidget{background-color:transparent;}QPushButton{border-style: none;}";

TreeItem *rowOf(QTreeWidgetItem *item)
{
    auto *rowItem = TreeRowItem::of(item);
    return rowItem ? rowItem->row : nullptr;
}

// One per tree: a change of the current item reaches the rows of the new and
// of the old current item only, instead of a connection from the tree to
// every row, each called on every change.
class FocusRelay : public QObject
{
public:
    explicit FocusRelay(QTreeWidget *tree) : QObject(tree)
    {
        setObjectName(QString::fromLatin1(name()));
        connect(tree, &QTreeWidget::currentItemChanged, this, &FocusRelay::relay);
    }
    static const char *name() { return "treeItemFocusRelay"; }

    static void install(QTreeWidget *tree)
    {
        // Rows come to the same tree one after another.
        static QPointer<QObject> last;
        if (last && last->parent() == tree)
            return;
        QObject *relay = tree->findChild<QObject *>(QString::fromLatin1(name()), Qt::FindDirectChildrenOnly);
        last = relay ? relay : new FocusRelay(tree);
    }

private:
    void relay(QTreeWidgetItem *current, QTreeWidgetItem *previous)
    {
        QPointer<TreeItem> gained = rowOf(current);
        if (TreeItem *lost = rowOf(previous))
            lost->onItemChanged(current, previous);
        if (gained)
            gained->onItemChanged(current, previous);
    }
};
} // namespace

TreeItemPrivate::TreeItemPrivate(TreeItem *owner) : q(owner), rowId(nextId()) {}

TreeItemPrivate::~TreeItemPrivate() = default;

void TreeItem::noteRowsChanged() const
{
    if (d->registry)
        d->registry->d_func()->registry.noteRowsChanged();
}

void TreeItem::noteKeyChanged() const
{
    if (d->registry)
        d->registry->d_func()->registry.noteKeyChanged();
}

bool TreeRowItem::operator<(const QTreeWidgetItem &other) const
{
    if (ranked && other.type() == Type && static_cast<const TreeRowItem &>(other).ranked)
        return rank < static_cast<const TreeRowItem &>(other).rank;
    return QTreeWidgetItem::operator<(other);
}

RankOrder::RankOrder(QTreeWidgetItem *parent) : m_parent(parent)
{
    mark(true);
}

RankOrder::~RankOrder()
{
    mark(false);
}

void RankOrder::mark(bool ranked)
{
    for (int i = 0; i < m_parent->childCount(); ++i)
        if (auto *item = TreeRowItem::of(m_parent->child(i)))
            item->ranked = ranked;
}

void RankOrder::sort()
{
    m_parent->sortChildren(0, Qt::AscendingOrder);
}

bool TreeItem::takeOver(TreeItem *old, int place)
{
    if (!old || old == this || d->item || d->parentItem || !old->d->item || !d->children.isEmpty() ||
        !old->d->children.isEmpty() || !d->widgets.isEmpty() || !takeOverWidgets(old))
        return false;
    TreeItemPrivate *o = old->d.get();
    const bool hidden = o->hidden;
    TreeItem *parent = o->parentItem;
    d->item = o->item;
    d->itemId = o->itemId;
    d->widgets = o->widgets;
    static_cast<TreeRowItem *>(d->item)->row = this;
    o->item = nullptr;
    o->widgets.clear();
    // The old row's state, as the assignment gives it, before the parent
    // hears of this row: the marks it counted stay the same. The old row,
    // now without an item, counts as hidden there, so the shown state is set
    // from its own.
    d->hidden = true;
    // The copy starts from the check state its widgets show: the assignment
    // then changes nothing there, and no check box is shown and hidden again
    // on the way (each show or hide of a widget in the view costs a walk of
    // all the view's row widgets when the pointer is over it). Its passing
    // states are not sent either: the copy has no receivers of its own yet.
    d->checkable = o->checkable;
    d->checked = o->checked;
    d->takingOver = true;
    {
        const QSignalBlocker quiet(this);
        *this = *old;
    }
    d->takingOver = false;
    // The item shows the old row's state already: setting it again would
    // look up the item's row, a search of its siblings after a sort.
    if (!hidden) {
        d->hidden = false;
        if (auto *tree = qobject_cast<TreeWidget *>(d->item->treeWidget()))
            tree->d_func()->placeAll = true;
    }
    if (parent) {
        // The caller may know where the row stands (a re-sort of a long group
        // would look each one up).
        const int index = place >= 0 && place < parent->d->children.size() && parent->d->children.at(place) == old
                              ? place
                              : parent->d->children.indexOf(old);
        if (index >= 0)
            parent->d->children[index] = this;
        else
            parent->d->children.append(this);
        d->parentItem = parent;
        o->parentItem = nullptr;
        disconnect(old, &QObject::destroyed, parent, &TreeItem::removeChildAtList);
        connect(this, &QObject::destroyed, parent, &TreeItem::removeChildAtList, Qt::UniqueConnection);
        parent->childReplaced(old, this);
    }
    if (QTreeWidget *tree = d->item->treeWidget())
        emit addedToTreeWidget(tree);
    return true;
}

bool TreeItem::canHandOver() const
{
    return false;
}

bool TreeItem::takeOverWidgets(TreeItem *)
{
    return false;
}

void TreeItem::childReplaced(TreeItem *, TreeItem *) {}

void retireRowWidget(QWidget *widget)
{
    DeferredDeleter::instance()->retireWidget(widget);
}

qint32 TreeItemPrivate::nextId()
{
    static QAtomicInt counter(0);
    qint32 id = counter.fetchAndAddRelaxed(1) + 1;
    if (id == 0)
        id = counter.fetchAndAddRelaxed(1) + 1;
    return id;
}

TreeItem::TreeItem() : TreeItem(*new TreeItemPrivate(this)) {}

TreeItem::TreeItem(TreeItemPrivate &dd) : QObject(nullptr), d(&dd)
{
    d->q = this;
}

TreeItem::~TreeItem()
{
    // The tree forgets the row first: nothing it does while the row is taken
    // out below finds the row half destroyed.
    if (TreeWidget *tree = d->registry)
        tree->removeItemFromMap(this);
    // A subclass's slots on this row's own signals must not run once the
    // subclass is gone: taking the row out of the tree below emits loseFocus.
    disconnect(this, nullptr, this, nullptr);
    const QList<TreeItem *> children = d->children;
    for (TreeItem *child : children) {
        removeChild(child);
        delete child;
    }
    if (d->item) {
        if (d->parentItem) {
            d->parentItem->removeChild(this);
        } else if (QTreeWidget *tree = d->item->treeWidget()) {
            const int index = tree->indexOfTopLevelItem(d->item);
            if (index >= 0)
                tree->takeTopLevelItem(index);
        }
        QTreeWidgetItem *item = d->item;
        d->item = nullptr;
        delete item;
    }
    // The widgets go later; no events are processed here, so no slot of
    // another object runs while this row is half destroyed.
    for (const QPointer<QWidget> &widget : qAsConst(d->widgets)) {
        if (widget)
            retireRowWidget(widget);
    }
}

QTreeWidgetItem *TreeItem::ensureItem()
{
    if (!d->item) {
        auto *item = new TreeRowItem;
        item->row = this;
        d->item = item;
        d->itemId = TreeItemPrivate::nextId();
    }
    return d->item;
}

bool TreeItem::bind(TreeItem *source, int mode)
{
    if (!source) {
        qWarning() << "TreeItem::bind: The source can't be nullptr";
        return false;
    }
    if (mode & 2)
        source->bind(this, 1);
    if (!(mode & 1))
        return true;
    setCheckable(source->isCheckable());
    setChecked(source->isChecked());
    connect(source, &TreeItem::checkAbleChanged, this, &TreeItem::setCheckable, Qt::UniqueConnection);
    connect(source, &TreeItem::checkStateChanged, this, &TreeItem::setChecked, Qt::UniqueConnection);
    connect(source, &QObject::destroyed, this, &QObject::deleteLater, Qt::UniqueConnection);
    if (!d->bindSourceList.contains(source))
        d->bindSourceList.append(source);
    if (!source->d->bindTargetList.contains(this))
        source->d->bindTargetList.append(this);
    return true;
}

QStringList TreeItem::headerLabels() const
{
    return {};
}

bool TreeItem::contains(const QString &text, Qt::CaseSensitivity cs) const
{
    if (!d->item)
        return false;
    for (int column = 0; column < d->item->columnCount(); ++column) {
        if (d->item->data(column, Qt::DisplayRole).toString().contains(text, cs))
            return true;
    }
    return false;
}

QString TreeItem::sortKey() const
{
    const QStringList keys = sortKeys();
    return keys.isEmpty() ? QString() : keys.first();
}

QStringList TreeItem::sortKeys() const
{
    return {key()};
}

QString TreeItem::key() const
{
    if (!d->item || d->item->columnCount() == 0)
        return QString();
    return d->item->data(0, Qt::DisplayRole).toString();
}

QString TreeItem::itemType() const
{
    return QString::fromLatin1(metaObject()->className());
}

void TreeItem::addToTreeWidget(QTreeWidget *tree, int index)
{
    if (!tree)
        return;
    QTreeWidgetItem *item = ensureItem();
    if (index == -1) {
        tree->addTopLevelItem(item);
    } else if (index >= 0 && index <= tree->topLevelItemCount()) {
        tree->insertTopLevelItem(index, item);
    } else {
        qWarning() << "TreeItem::addToTreeWidget: The index " << index << " is invalid";
        return;
    }
    attachToTree();
}

bool TreeItem::addToTopLevelItem(QTreeWidgetItem *parent, int index)
{
    if (!parent) {
        qWarning() << "TreeItem::addToTopLevelItem: can't add to a empty topLevelItem";
        return false;
    }
    if (!d->item)
        return false;
    if (index == -1) {
        parent->addChild(d->item);
    } else if (index >= 0 && index <= parent->childCount()) {
        parent->insertChild(index, d->item);
    } else {
        qWarning() << "TreeItem::addToTopLevelItem: : The item index is invalid " << index;
        return false;
    }
    attachToTree();
    return true;
}

bool TreeItem::attachToTree()
{
    updateItem();
    if (!d->item || !d->item->treeWidget())
        return false;
    QTreeWidget *tree = d->item->treeWidget();
    if (d->hidden)
        d->item->setHidden(true);
    const QList<TreeItem *> children = d->children;
    for (TreeItem *child : children)
        child->attachToTree();
    for (auto it = d->widgets.constBegin(); it != d->widgets.constEnd(); ++it) {
        QWidget *widget = it.value();
        if (!widget)
            continue;
        const bool placed = tree->itemWidget(d->item, it.key()) == widget;
        // Under the viewport (where the view puts it) without its sheet: a
        // widget with a sheet of its own is polished again, children and all,
        // each time it changes parent, and a widget never shown needs no
        // polish before it is.
        if (!placed && widget->parentWidget() != tree->viewport()) {
            const QString sheet = widget->styleSheet();
            const bool lift = !sheet.isEmpty() && !widget->testAttribute(Qt::WA_WState_Polished);
            if (lift)
                widget->setStyleSheet(QString());
            widget->setParent(tree->viewport());
            if (lift)
                widget->setStyleSheet(sheet);
        }
        // A widget that paints no background of its own is transparent
        // already: a sheet on it would be matched and cached for each of its
        // children.
        if (widget->styleSheet().isEmpty() && !widget->testAttribute(Qt::WA_NoSystemBackground))
            widget->setStyleSheet(QString::fromLatin1(kDefaultWidgetStyle));
        if (!placed) {
            // Shown out of sight first: the tree places it in its row.
            if (!widget->isVisible())
                widget->move(-widget->width() - 1, -widget->height() - 1);
            TreeWidget::setRowWidget(d->item, it.key(), widget);
        }
    }
    const QStringList labels = headerLabels();
    if (!labels.isEmpty()) {
        if (tree->columnCount() != labels.size())
            tree->setColumnCount(labels.size());
        QTreeWidgetItem *header = tree->headerItem();
        for (int i = 0; i < labels.size(); ++i)
            header->setData(i, Qt::DisplayRole, labels.at(i));
    }
    emit addedToTreeWidget(tree);
    FocusRelay::install(tree);
    return true;
}

namespace {

// The index of a child in a row's list: a child appended or placed first is
// found without a walk of the list.
int indexOfChild(const QList<TreeItem *> &children, const TreeItem *child)
{
    if (children.isEmpty())
        return -1;
    if (children.last() == child)
        return children.size() - 1;
    if (children.first() == child)
        return 0;
    return children.indexOf(const_cast<TreeItem *>(child));
}

// The child removeChild is taking out of its parent, while the child's
// setParentItem(nullptr) runs: that call's way back to removeChild needs no
// new look through the list. GUI thread only.
const TreeItem *g_leavingParent = nullptr;
const TreeItem *g_leavingChild = nullptr;

} // namespace

void TreeItem::setParentItem(TreeItem *parent)
{
    if (d->parentItem == parent)
        return;
    TreeItem *old = d->parentItem;
    d->parentItem = parent;
    if (old)
        old->removeChild(this);
    if (parent && indexOfChild(parent->d->children, this) < 0)
        parent->addChild(this, -1);
}

void TreeItem::addChild(TreeItem *child, int index)
{
    if (!child) {
        qWarning() << "TreeItem::addChild: can't add a empty item";
        return;
    }
    // A listed child has this row as its parent.
    if (child->d->parentItem == this && indexOfChild(d->children, child) >= 0) {
        qWarning() << "TreeItem::addChild: The item is already a child item";
        return;
    }
    if (d->item) {
        if (index == -1) {
            d->children.append(child);
        } else if (index >= 0 && index <= d->item->childCount() && index <= d->children.size()) {
            d->children.insert(index, child);
        } else {
            qWarning() << "TreeItem::addChild: : The item index is invalid.";
            return;
        }
        child->addToTopLevelItem(d->item, index);
    }
    child->setParentItem(this);
    connect(child, &QObject::destroyed, this, &TreeItem::removeChildAtList, Qt::UniqueConnection);
}

QString TreeItem::groupName() const
{
    return d->groupName;
}

void TreeItem::setGroupName(const QString &name)
{
    if (d->groupName == name)
        return;
    d->groupName = name;
    noteRowsChanged();
}

bool TreeItem::operator<<(QDataStream &stream)
{
    QString type;
    stream >> type;
    if (type != itemType()) {
        qWarning() << "TreeItem::operator <<(QDataStream &stream): Unable to use a " << type << " to set a "
                   << itemType();
        return false;
    }
    bool checked = false;
    bool checkable = false;
    stream >> checked;
    if (stream.status() != QDataStream::Ok)
        return false;
    setChecked(checked);
    stream >> checkable;
    if (stream.status() != QDataStream::Ok)
        return false;
    setCheckable(checkable);
    return true;
}

QDataStream &TreeItem::operator>>(QDataStream &stream) const
{
    stream << itemType() << d->checked << d->checkable;
    return stream;
}

TreeItem &TreeItem::operator=(const TreeItem &other)
{
    if (&other == this)
        return *this;
    if (other.itemType() != itemType()) {
        qWarning() << "TreeItem::operator =: The operator can't use to different type";
        return *this;
    }
    setChecked(other.d->checked);
    setCheckable(other.d->checkable);
    setVisible(other.isVisible());
    return *this;
}

void TreeItem::setChecked(bool checked)
{
    if (!d->checkable)
        setCheckable(true);
    if (checked == d->checked)
        return;
    d->checked = checked;
    showCheckState(checked);
    if (d->parentItem)
        d->parentItem->childCheckStateChanged(this, checked);
    if (d->checkFollowed)
        emit checkStateChanged(checked);
}

void TreeItem::connectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod checkSignal = QMetaMethod::fromSignal(&TreeItem::checkStateChanged);
    // Never cleared: a receiver that goes away without a disconnect is not
    // reported, and an emit too many is harmless.
    if (signal == checkSignal)
        d->checkFollowed = true;
    QObject::connectNotify(signal);
}

void TreeItem::showCheckState(bool) {}

void TreeItem::showCheckable(bool) {}

void TreeItem::childCheckStateChanged(TreeItem *, bool) {}

void TreeItem::childRemoved(TreeItem *, bool)
{
    updateItem();
}

void TreeItem::childShownChanged(TreeItem *, bool) {}

void TreeItem::setEnable(bool enable)
{
    if (d->item) {
        Qt::ItemFlags flags = d->item->flags();
        d->item->setFlags(enable ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled);
    }
    for (const QPointer<QWidget> &widget : qAsConst(d->widgets)) {
        if (widget)
            widget->setEnabled(enable);
    }
    if (enable == d->enabled)
        return;
    d->enabled = enable;
    emit enableChanged(enable);
}

void TreeItem::updateItem() {}

void TreeItem::expand()
{
    QTreeWidget *tree = treeWidget();
    if (!tree)
        return;
    TreeWidget::expandRow(d->item);
    d->expanded = true;
}

void TreeItem::collapse()
{
    QTreeWidget *tree = treeWidget();
    if (!tree)
        return;
    tree->collapseItem(d->item);
    d->expanded = false;
}

bool TreeItem::lessThan(const TreeItem *other) const
{
    return itemLessThan(this, other);
}

QTreeWidget *TreeItem::treeWidget() const
{
    if (!d->item) {
        qWarning() << "TreeItem::treeWidget: The item is null";
        return nullptr;
    }
    return d->item->treeWidget();
}

QTreeWidgetItem *TreeItem::treeWidgetItem() const
{
    return d->item;
}

bool TreeItem::isChecked() const
{
    return d->checked;
}

bool TreeItem::isCheckable() const
{
    return d->checkable;
}

bool TreeItem::isEnable() const
{
    return d->enabled;
}

bool TreeItem::isExpanded() const
{
    return d->expanded;
}

bool TreeItem::isVisible() const
{
    return d->item && !(d->hidden && d->item->treeWidget());
}

void TreeItem::setExpanded(bool expanded)
{
    if (expanded == d->expanded)
        return;
    if (expanded)
        expand();
    else
        collapse();
    d->expanded = expanded;
}

TreeItem *TreeItem::parentItem() const
{
    return d->parentItem;
}

TreeItem *TreeItem::rootItem() const
{
    const TreeItem *row = this;
    while (row->d->parentItem)
        row = row->d->parentItem;
    return const_cast<TreeItem *>(row);
}

TreeItem *TreeItem::child(int index) const
{
    if (index < 0 || index >= d->children.size())
        return nullptr;
    return d->children.at(index);
}

QList<TreeItem *> TreeItem::childItems() const
{
    return d->children;
}

void TreeItem::removeChild(TreeItem *child)
{
    if (child == g_leavingChild && this == g_leavingParent)
        return;
    const int at = indexOfChild(d->children, child);
    if (at < 0)
        return;
    const bool wasShown = child->isVisible();
    d->children.removeAt(at);
    // Gone from the list: its destruction needs no look through it.
    disconnect(child, &QObject::destroyed, this, &TreeItem::removeChildAtList);
    const TreeItem *outerParent = g_leavingParent;
    const TreeItem *outerChild = g_leavingChild;
    g_leavingParent = this;
    g_leavingChild = child;
    child->setParentItem(nullptr);
    g_leavingParent = outerParent;
    g_leavingChild = outerChild;
    if (d->item && child->d->item) {
        const int index = d->item->indexOfChild(child->d->item);
        if (index >= 0)
            d->item->takeChild(index);
    }
    childRemoved(child, wasShown);
}

void TreeItem::removeChild(int index)
{
    if (index < 0 || index >= d->children.size())
        return;
    removeChild(d->children.at(index));
}

void TreeItem::insertWidget(QWidget *widget, int column)
{
    QTreeWidgetItem *item = ensureItem();
    if (column == -1)
        column = d->widgets.size() + item->columnCount();
    if (d->widgets.contains(column)) {
        qWarning() << "TreeItem::insertWidget: The specified column has already contains a widget, the inserted "
                      "widget will replace it and the older widget will be deleted.";
        if (QWidget *old = d->widgets.value(column))
            if (old != widget)
                old->deleteLater();
    }
    d->widgets.insert(column, widget);
    attachToTree();
}

QWidget *TreeItem::widget(int column) const
{
    return d->widgets.value(column).data();
}

QList<QAction *> TreeItem::actions() const
{
    const_cast<TreeItem *>(this)->prepareActions();
    return d->actions;
}

void TreeItem::prepareActions() {}

void TreeItem::addAction(QAction *action)
{
    if (!action || d->actions.contains(action))
        return;
    d->actions.append(action);
    // An action that dies with its form leaves the list.
    connect(action, &QObject::destroyed, this, [this, action] { d->actions.removeAll(action); });
    emit actionAdded(action);
}

void TreeItem::addAction(QAction *action, const QObject *receiver, const char *member)
{
    if (!action)
        return;
    addAction(action);
    connect(action, SIGNAL(triggered(bool)), receiver, member);
}

void TreeItem::addActions(const QList<QAction *> &actions)
{
    for (QAction *action : actions)
        addAction(action);
}

void TreeItem::removeAction(QAction *action)
{
    if (!action)
        return;
    d->actions.removeOne(action);
    emit actionRemoved(action);
}

QList<QPointer<TreeItem>> TreeItem::bindSourceList() const
{
    return d->bindSourceList;
}

QList<QPointer<TreeItem>> TreeItem::bindTargetList() const
{
    return d->bindTargetList;
}

bool TreeItem::unbind(TreeItem *other)
{
    if (!other)
        return false;
    if (d->bindSourceList.contains(other)) {
        d->bindSourceList.removeAll(other);
        disconnect(other, nullptr, this, nullptr);
    }
    if (d->bindTargetList.contains(other)) {
        d->bindTargetList.removeAll(other);
        disconnect(this, nullptr, other, nullptr);
    }
    return true;
}

void TreeItem::unbindAll()
{
    const QList<QPointer<TreeItem>> sources = d->bindSourceList;
    for (const QPointer<TreeItem> &source : sources)
        if (source)
            unbind(source);
    const QList<QPointer<TreeItem>> targets = d->bindTargetList;
    for (const QPointer<TreeItem> &target : targets)
        if (target)
            unbind(target);
    d->bindSourceList.removeAll(QPointer<TreeItem>());
    d->bindTargetList.removeAll(QPointer<TreeItem>());
}

void TreeItem::copyBindings(const TreeItem *other)
{
    if (!other)
        return;
    const QList<QPointer<TreeItem>> sources = other->d->bindSourceList;
    for (const QPointer<TreeItem> &source : sources)
        if (source && source != this)
            bind(source, 1);
    const QList<QPointer<TreeItem>> targets = other->d->bindTargetList;
    for (const QPointer<TreeItem> &target : targets)
        if (target && target != this)
            bind(target, 2);
}

void TreeItem::printBindings() const
{
    qDebug() << "bindSourceList:" << d->bindSourceList.size();
    for (const QPointer<TreeItem> &source : d->bindSourceList)
        qDebug() << QString::number(quintptr(source.data()), 16);
    qDebug() << "bindTargetList:" << d->bindTargetList.size();
    for (const QPointer<TreeItem> &target : d->bindTargetList)
        qDebug() << QString::number(quintptr(target.data()), 16);
}

qint32 TreeItem::rowId() const
{
    return d->rowId;
}

qint32 TreeItem::itemId() const
{
    return d->itemId;
}

bool TreeItem::itemLessThan(const TreeItem *a, const TreeItem *b)
{
    if (a == b)
        return false;
    if (!a)
        return true;
    if (!b)
        return false;
    const QStringList ka = a->sortKeys();
    const QStringList kb = b->sortKeys();
    const int n = qMin(ka.size(), kb.size());
    for (int i = 0; i < n; ++i) {
        if (ka.at(i) == kb.at(i))
            continue;
        const int r = naturalCompare(ka.at(i), kb.at(i));
        if (r == 1)
            return false;
        return r == 2;
    }
    return false;
}

bool TreeItem::isTakingOver() const
{
    return d->takingOver;
}

void TreeItem::setCheckable(bool checkable)
{
    if (checkable == d->checkable)
        return;
    d->checkable = checkable;
    // A copy taking over a row's widgets: they show this state already.
    if (d->takingOver)
        return;
    showCheckable(checkable);
    emit checkAbleChanged(checkable);
}

void TreeItem::setDisable(bool disable)
{
    setEnable(!disable);
}

void TreeItem::setVisible(bool visible)
{
    if (d->hidden == !visible)
        return;
    const bool wasShown = isVisible();
    d->hidden = !visible;
    if (d->item) {
        d->item->setHidden(d->hidden);
        // The rows below move: the tree places them all again.
        if (auto *tree = qobject_cast<TreeWidget *>(d->item->treeWidget()))
            tree->d_func()->placeAll = true;
    }
    if (d->parentItem && wasShown != isVisible())
        d->parentItem->childShownChanged(this, !wasShown);
}

void TreeItem::removeChildAtList(QObject *object)
{
    if (!object)
        return;
    // The row is being destroyed and is no longer a TreeItem: compare as QObject.
    for (int i = d->children.size() - 1; i >= 0; --i) {
        if (static_cast<QObject *>(d->children.at(i)) == object)
            d->children.removeAt(i);
    }
}

void TreeItem::onItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (!d->item)
        return;
    if (current == d->item) {
        emit getFocus();
        emit focusChanged(true);
    }
    if (previous == d->item) {
        emit loseFocus();
        emit focusChanged(false);
    }
}

QDataStream &operator<<(QDataStream &stream, const TreeItem &item)
{
    return item.operator>>(stream);
}

QDataStream &operator>>(QDataStream &stream, TreeItem &item)
{
    item.operator<<(stream);
    return stream;
}
