/*
 * Keeps a group row's name, its enabled/shown statistic and its check box in step with its child
 * rows. Changes in the children arrive through the hooks TreeItem calls (childRemoved,
 * childReplaced, childShownChanged, childCheckStateChanged) and through the enableChanged and
 * destroyed signals. Each adjusts running totals in TreeGroupItemPrivate by one, or marks them
 * stale so that the next use walks the children again. updateItem() builds the row widget once and
 * writes the two labels, while showCheckedCount() alone turns the checked total into the box's
 * state. A click on the box goes the other way, from the widget down to the children.
 */
#include "devicetree/treegroupitem.h"
#include "devicetree/treeitem_p.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeWidgetItem>

class TreeGroupItemPrivate : public TreeItemPrivate
{
public:
    using TreeItemPrivate::TreeItemPrivate;

    QString name;
    // Off stops only the writing of the labels; the totals below are still adjusted meanwhile.
    bool refreshEnabled = true;
    // The form and its parts can be deleted from outside, for example when insertWidget() replaces
    // column 0, so these turn null by themselves and are tested before use.
    QPointer<QWidget> form;
    QPointer<QCheckBox> checkBox;
    QPointer<QLabel> labelGroupName;
    QPointer<QLabel> labelStatistics;
    // Checked children, kept by each child's change; recounted after the
    // children changed or while the group was not checkable.
    int checkedChildren = 0;
    // Starts true, so the first count of a checkable group is a full walk and later changes are
    // single steps from it.
    bool checkedCountStale = true;
    bool checkCountDeferred = false;
    // One destroyed connection per child (a re-added child replaces its old one).
    QHash<TreeItem *, QMetaObject::Connection> childConnections;
    // Shown children and the enabled ones among them, kept by each child's
    // change; counted again when stale or once the group's item is in
    // another tree (a hidden row counts as shown outside a tree).
    int shownChildren = 0;
    int enabledChildren = 0;
    bool countsValid = false;
    // Only compared with the present tree, never dereferenced, so it may outlive the tree it
    // names.
    const QTreeWidget *countedTree = nullptr;

    const QTreeWidget *tree() const { return item ? item->treeWidget() : nullptr; }
    // Null equals null here: counts taken outside a tree stay current until the item enters one,
    // where hidden children stop counting as shown.
    bool countsCurrent() const { return countsValid && countedTree == tree(); }
    void countChildren()
    {
        int shown = 0;
        int enabled = 0;
        for (TreeItem *child : qAsConst(children)) {
            if (!child || !child->isVisible())
                continue;
            ++shown;
            if (child->isEnable())
                ++enabled;
        }
        shownChildren = shown;
        enabledChildren = enabled;
        countsValid = true;
        countedTree = tree();
    }
    // One child more (+1) or less (-1) among the shown ones.
    void countShown(const TreeItem *child, int delta)
    {
        // Takes the child's enabled state as it is now, so this must not be used for a change of
        // that state itself; childEnableChanged() adjusts enabledChildren alone.
        shownChildren += delta;
        if (child->isEnable())
            enabledChildren += delta;
    }
};

namespace {

// The form "DeviceTreeGroupItemWidget".
void setupGroupForm(QWidget *form, TreeGroupItemPrivate *d)
{
    // All parts are children of the form and go with it. The object names of the two labels must
    // match the selectors in the style sheet below.
    form->setObjectName(QStringLiteral("DeviceTreeGroupItemWidget"));
    form->resize(163, 38);
    form->setWindowTitle(QStringLiteral("Form"));
    auto *grid = new QGridLayout(form);
    grid->setObjectName(QStringLiteral("gridLayout"));
    d->checkBox = new QCheckBox(form);
    d->checkBox->setObjectName(QStringLiteral("checkBoxIsSelected"));
    grid->addWidget(d->checkBox, 0, 0);
    d->labelGroupName = new QLabel(form);
    d->labelGroupName->setObjectName(QStringLiteral("labelGroupName"));
    // A group's name comes from the server.
    d->labelGroupName->setTextFormat(Qt::PlainText);
    QFont nameFont = d->labelGroupName->font();
    nameFont.setPointSize(12);
    nameFont.setWeight(75);
    d->labelGroupName->setFont(nameFont);
    d->labelGroupName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->labelGroupName->setText(QCoreApplication::translate("DeviceTreeGroupItemWidget", "序列号"));
    grid->addWidget(d->labelGroupName, 0, 1);
    d->labelStatistics = new QLabel(form);
    d->labelStatistics->setObjectName(QStringLiteral("labelStatistics"));
    QFont statFont = d->labelStatistics->font();
    statFont.setPointSize(8);
    d->labelStatistics->setFont(statFont);
    QPalette palette = d->labelStatistics->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(100, 97, 98));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(100, 97, 98));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    d->labelStatistics->setPalette(palette);
    d->labelStatistics->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    d->labelStatistics->setMargin(1);
    // Sample text, like the name above; updateItem() writes the real values over both unless
    // refreshing is off.
    d->labelStatistics->setText(QStringLiteral("5/10"));
    grid->addWidget(d->labelStatistics, 0, 2);
    // The stretching column takes the spare width and keeps the box, name and statistic together
    // on the left.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    form->setStyleSheet(QStringLiteral("QLabel#labelGroupName\n{\n\tfont-size: 12pt;\n\tfont-weight: bold;\n\tcolor: "
                                       "rgb(0,120,215);\n}\n\nQLabel#labelStatistics\n{\n\tfont-size: 8pt;\n}"
                                       // The current (selected) row's name on the selection's blue.
                                       "QLabel#labelGroupName[current=\"true\"]{color: white;}"));
}

} // namespace

TreeGroupItem::TreeGroupItem() : TreeGroupItem(*new TreeGroupItemPrivate(this)) {}

TreeGroupItem::TreeGroupItem(TreeGroupItemPrivate &dd) : TreeItem(dd)
{
    // Creates the tree-widget item at once: TreeItem::addChild() places a child at its index only
    // when the parent already has an item. Called from a constructor, this runs the version here,
    // not a subclass's override.
    updateItem();
}

TreeGroupItem::~TreeGroupItem() = default;

TreeGroupItemPrivate *TreeGroupItem::d_func() const
{
    // Holds because both constructors hand the base a TreeGroupItemPrivate or a class derived from
    // it.
    return static_cast<TreeGroupItemPrivate *>(TreeItem::d_func());
}

QString TreeGroupItem::key() const
{
    return d_func()->name;
}

QString TreeGroupItem::groupName() const
{
    return d_func()->name;
}

QString TreeGroupItem::itemType() const
{
    // Also the type tag that TreeItem writes to a stream and compares on reading and on
    // assignment; with another string, data written under this one would be rejected.
    return QStringLiteral("devicegroup");
}

void TreeGroupItem::addChild(TreeItem *child, int index)
{
    TreeGroupItemPrivate *d = d_func();
    const int before = d->children.size();
    // Taken before the child is listed: if the counts are stale here, the later walk includes the
    // new child, and adding it singly as well would count it twice.
    const bool current = d->countsCurrent();
    TreeItem::addChild(child, index);
    // An appended row is counted by itself, not with a walk of the group.
    const bool added = child && d->children.size() > before;
    if (added && current && child->isVisible())
        d->countShown(child, 1);
    updateItem();
    if (!child)
        return;
    // A single step is enough only from a valid total. Otherwise the whole group is counted, or
    // left marked stale if it is not checkable.
    if (added && d->checkable && !d->checkedCountStale && !d->checkCountDeferred) {
        if (child->isChecked())
            ++d->checkedChildren;
        showCheckedCount();
    } else {
        updateCheckStateByChildren();
    }
    child->setGroupName(d->name);
    connect(child, &TreeItem::enableChanged, this, &TreeGroupItem::childEnableChanged, Qt::UniqueConnection);
    // The child's check changes come by childCheckStateChanged while it is a
    // child; a child destroyed without leaving first makes the counts stale.
    QObject::disconnect(d->childConnections.take(child));
    // The child pointer serves only as a hash key in the lambda, since the row is already partly
    // destroyed when destroyed() arrives.
    d->childConnections.insert(child, connect(child, &QObject::destroyed, this, [d, child] {
        d->checkedCountStale = true;
        d->countsValid = false;
        d->childConnections.remove(child);
    }));
}

void TreeGroupItem::childEnableChanged(bool enabled)
{
    TreeGroupItemPrivate *d = d_func();
    auto *child = qobject_cast<TreeItem *>(sender());
    // The enableChanged connection is not cut when a child leaves, so the parent is checked first.
    // Hidden children are in neither count. A step of one is right because setEnable() emits only
    // on a real change.
    if (child && child->parentItem() == this && child->isVisible() && d->countsCurrent())
        d->enabledChildren += enabled ? 1 : -1;
    updateItem();
}

void TreeGroupItem::childShownChanged(TreeItem *child, bool shown)
{
    TreeGroupItemPrivate *d = d_func();
    // Counted now, shown with the next refresh of the group.
    if (child->parentItem() == this && d->countsCurrent())
        d->countShown(child, shown ? 1 : -1);
}

void TreeGroupItem::childRemoved(TreeItem *child, bool wasShown)
{
    TreeGroupItemPrivate *d = d_func();
    // wasShown comes from before the item was taken out of the tree. Asking isVisible() now would
    // call a hidden row shown and subtract a row that was never counted.
    if (wasShown && d->countsCurrent())
        d->countShown(child, -1);
    // The box keeps its state until a row's mark changes; the count follows.
    if (!d->checkedCountStale && child->isChecked())
        --d->checkedChildren;
    updateItem();
}

void TreeGroupItem::childReplaced(TreeItem *old, TreeItem *copy)
{
    // The copy holds the old row's check mark: the count stays as it is.
    TreeGroupItemPrivate *d = d_func();
    // The old row usually dies soon after the hand-over; left connected, its destruction would
    // mark the check count stale although the copy has taken its place.
    QObject::disconnect(d->childConnections.take(old));
    disconnect(old, &TreeItem::enableChanged, this, &TreeGroupItem::childEnableChanged);
    // Counted again at the next refresh (a re-sort turns it on once at the end).
    d->countsValid = false;
    copy->setGroupName(d->name);
    connect(copy, &TreeItem::enableChanged, this, &TreeGroupItem::childEnableChanged, Qt::UniqueConnection);
    QObject::disconnect(d->childConnections.take(copy));
    d->childConnections.insert(copy, connect(copy, &QObject::destroyed, this, [d, copy] {
        d->checkedCountStale = true;
        d->countsValid = false;
        d->childConnections.remove(copy);
    }));
}

void TreeGroupItem::setGroupName(const QString &name)
{
    TreeGroupItemPrivate *d = d_func();
    d->name = name;
    // Walks a copy of the list, so a change to the group's children during the calls cannot
    // disturb the loop.
    const QList<TreeItem *> children = d->children;
    for (TreeItem *child : children)
        child->setGroupName(name);
    updateItem();
}

bool TreeGroupItem::isRefreshEnabled() const
{
    return d_func()->refreshEnabled;
}

void TreeGroupItem::setRefreshEnabled(bool enabled)
{
    TreeGroupItemPrivate *d = d_func();
    if (d->refreshEnabled == enabled)
        return;
    d->refreshEnabled = enabled;
    updateItem();
}

bool TreeGroupItem::isCheckCountDeferred() const
{
    return d_func()->checkCountDeferred;
}

void TreeGroupItem::setCheckCountDeferred(bool deferred)
{
    TreeGroupItemPrivate *d = d_func();
    if (d->checkCountDeferred == deferred)
        return;
    d->checkCountDeferred = deferred;
    // Stale from the start, so removals in the meantime leave the total alone and the end of the
    // deferral counts afresh.
    if (deferred)
        d->checkedCountStale = true;
    else
        updateCheckStateByChildren();
}

void TreeGroupItem::followItemOrder()
{
    TreeGroupItemPrivate *d = d_func();
    if (!d->item || d->children.size() < 2)
        return;
    // Looking rows up by item keeps this to one pass over each list. Rows are taken out as they
    // are matched, so what remains in the hash has its item elsewhere: rows 1, 2, 3 with items
    // standing as 3, 1 and the item of 2 elsewhere become 3, 1, 2.
    QHash<const QTreeWidgetItem *, TreeItem *> byItem;
    byItem.reserve(d->children.size());
    for (TreeItem *child : qAsConst(d->children))
        if (child && child->treeWidgetItem())
            byItem.insert(child->treeWidgetItem(), child);
    QList<TreeItem *> ordered;
    ordered.reserve(d->children.size());
    for (int i = 0; i < d->item->childCount(); ++i)
        if (TreeItem *row = byItem.take(d->item->child(i)))
            ordered.append(row);
    // Rows whose item is not under this one stay behind the others.
    for (TreeItem *child : qAsConst(d->children))
        if (!child || !child->treeWidgetItem() || byItem.contains(child->treeWidgetItem()))
            ordered.append(child);
    d->children = ordered;
}

void TreeGroupItem::updateItem()
{
    TreeGroupItemPrivate *d = d_func();
    ensureItem();
    // Built once. If column 0 already has an entry, no form is made, the label pointers stay null
    // and the function returns before writing any text.
    if (!d->form && !d->widgets.contains(0)) {
        QWidget *form = new QWidget;
        setupGroupForm(form, d);
        d->form = form;
        // checkAbleChanged reports later changes only, so the present state is applied by hand.
        d->checkBox->setVisible(d->checkable);
        form->setObjectName(QStringLiteral("groupItemWidget"));
        form->setStyleSheet(form->styleSheet() + QStringLiteral("background-color: transparent;"));
        d->widgets.insert(0, form);
        connect(this, &TreeItem::checkAbleChanged, d->checkBox.data(), &QWidget::setVisible);
        // clicked() comes from the user, not from setCheckState(), so showing a new count does not
        // loop back into the children.
        connect(d->checkBox.data(), &QCheckBox::clicked, this, &TreeGroupItem::updateCheckStateFromUI);
        QLabel *name = d->labelGroupName;
        connect(this, &TreeItem::focusChanged, name, [name](bool current) {
            // A style sheet does not react to a changed property by itself; the label is
            // unpolished and polished so that the [current="true"] rule is matched again.
            name->setProperty("current", current);
            name->style()->unpolish(name);
            name->style()->polish(name);
        });
    }
    if (!d->refreshEnabled || !d->labelGroupName)
        return;
    if (!d->countsCurrent())
        d->countChildren();
    d->labelGroupName->setText(d->name.isEmpty() ? QCoreApplication::translate("TreeGroupItem", "未分组") : d->name);
    // Three shown children, one of them disabled, give "2/3"; hidden children appear in neither
    // number.
    d->labelStatistics->setText(QStringLiteral("%1/%2").arg(d->enabledChildren).arg(d->shownChildren));
}

void TreeGroupItem::updateCheckStateByChildren()
{
    TreeGroupItemPrivate *d = d_func();
    if (!d->checkable) {
        d->checkedCountStale = true;
        return;
    }
    int checked = 0;
    for (TreeItem *child : qAsConst(d->children))
        if (child && child->isChecked())
            ++checked;
    d->checkedChildren = checked;
    d->checkedCountStale = false;
    showCheckedCount();
}

void TreeGroupItem::childCheckStateChanged(TreeItem *child, bool checked)
{
    TreeGroupItemPrivate *d = d_func();
    if (!d->checkable || d->checkCountDeferred) {
        d->checkedCountStale = true;
        return;
    }
    if (child->parentItem() != this)
        return;
    // The child has stored its new state before reporting it, so the full walk already includes
    // this change and no step may follow.
    if (d->checkedCountStale) {
        updateCheckStateByChildren();
        return;
    }
    // One child changed: no recount of the whole group.
    d->checkedChildren = qBound(0, d->checkedChildren + (checked ? 1 : -1), int(d->children.size()));
    showCheckedCount();
}

void TreeGroupItem::showCheckedCount()
{
    TreeGroupItemPrivate *d = d_func();
    const int checked = d->checkedChildren;
    const int total = d->children.size();
    if (d->checkBox) {
        // With five children, 0 checked clears the box, 5 fill it, and 1 to 4 show it partially
        // checked.
        const Qt::CheckState state = checked == 0       ? Qt::Unchecked
                                     : checked == total ? Qt::Checked
                                                        : Qt::PartiallyChecked;
        // Only a change repaints the box.
        if (d->checkBox->checkState() != state) {
            if (state == Qt::PartiallyChecked)
                d->checkBox->setTristate(true);
            d->checkBox->setCheckState(state);
        }
    }
    // The group itself counts as checked only when no child is left out. setChecked() would turn
    // an uncheckable row checkable, so callers test checkable before coming here.
    setChecked(checked == total);
}

void TreeGroupItem::updateCheckStateFromUI()
{
    TreeGroupItemPrivate *d = d_func();
    if (!d->checkBox)
        return;
    // Read before the loop, because each child reports back and may move the box: after the first
    // of three is checked it already shows partial. A partial state counts as on, since a box once
    // made tristate passes through it when clicked from unchecked.
    const bool on = d->checkBox->checkState() != Qt::Unchecked;
    const QList<TreeItem *> children = d->children;
    for (TreeItem *child : children)
        if (child)
            child->setChecked(on);
    // Settles the box and total even if counting was deferred or stale during the loop.
    updateCheckStateByChildren();
}
