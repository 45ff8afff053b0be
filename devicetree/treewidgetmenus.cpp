// The tree's right-click menu, built from named action groups, and the
// default actions of its entries.
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include "core/applicationconfigmanager.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/localnetfile.h"
#include "devicetree/treegroupitem.h"
#include "devicetree/treewidgetoperator.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QMenu>
#include <QPointer>

namespace {
// A free function has no tr() of its own, so the context is given by hand; translations of these
// texts are looked up under "TreeWidget".
QString trMenu(const char *text)
{
    return QCoreApplication::translate("TreeWidget", text);
}
} // namespace

// The action goes to two places: the group's list, from which the menus are built, and the
// widget's own list, which lets its shortcut work in the tree. A group comes into being with its
// first action; a null action creates none.
void TreeWidget::addAction(QAction *action, const QString &group)
{
    if (!action)
        return;
    d->actionMap[group].append(action);
    QWidget::addAction(action);
}

void TreeWidget::addActions(const QList<QAction *> &actions, const QString &group)
{
    for (QAction *action : actions)
        addAction(action, group);
}

void TreeWidget::insertAction(QAction *action, const QString &group, int index)
{
    if (!action)
        return;
    QList<QAction *> &list = d->actionMap[group];
    // A negative index puts the action first in the group and one at or past the end puts it last:
    // with three actions, -1 gives position 0 and 7 gives position 3.
    if (index < 0)
        list.prepend(action);
    else if (index >= list.size())
        list.append(action);
    else
        list.insert(index, action);
    const QList<QAction *> own = QWidget::actions();
    const int at = index < 0 ? 0 : index;
    // QWidget::insertAction() needs an existing action to insert before, so a position past the
    // last one goes through addAction().
    if (at < own.size())
        QWidget::insertAction(own.at(at), action);
    else
        QWidget::addAction(action);
}

// The tree is the menu's parent and so owns it. The group holds the menu's menuAction(), which is
// what removeAction() needs to take the submenu out again.
QMenu *TreeWidget::addMenu(const QList<QAction *> &actions, const QString &title, const QString &group, int index)
{
    auto *menu = new QMenu(title, this);
    menu->addActions(actions);
    insertAction(menu->menuAction(), group, index);
    return menu;
}

void TreeWidget::removeAction(QAction *action, const QString &group)
{
    if (!action)
        return;
    QList<QAction *> &list = d->actionMap[group];
    if (!list.removeOne(action))
        qWarning() << "The action " << action << " is not in the group " << group;
    QWidget::removeAction(action);
}

void TreeWidget::removeActions(const QString &group)
{
    // take() drops the key along with the list, so createMenu() no longer knows the group. The
    // actions are detached from the widget, not deleted.
    const QList<QAction *> list = d->actionMap.take(group);
    for (QAction *action : list)
        QWidget::removeAction(action);
}

// Replaces the whole list in the map and leaves the widget's own actions as they are, whereas
// addActions() appends and registers each one.
void TreeWidget::setActions(const QList<QAction *> &actions, const QString &group)
{
    d->actionMap.insert(group, actions);
}

QList<QAction *> TreeWidget::groupActions(const QString &group) const
{
    // value() gives an empty list for an unknown group without adding its key, as operator[]
    // would.
    return d->actionMap.value(group);
}

// buildMenu() reads this flag and shows a group without one inline; createMenu() goes by the flags
// passed to it.
void TreeWidget::setSubMenu(const QString &group, bool subMenu)
{
    d->subMenuMap.insert(group, subMenu);
}

QMenu *TreeWidget::createMenu(const QStringList &groups)
{
    QList<bool> flags;
    for (int i = 0; i < groups.size(); ++i)
        flags.append(false);
    return createMenu(groups, flags);
}

QMenu *TreeWidget::createMenu()
{
    return createMenu(d->actionMap.keys());
}

// The two lists run in parallel, flag i deciding how group i is shown, hence the size check before
// any indexing. An empty map or unequal sizes give null, while an unknown group is skipped with a
// warning.
QMenu *TreeWidget::createMenu(const QStringList &groupFilter, const QList<bool> &isSubMenu)
{
    if (d->actionMap.isEmpty()) {
        qWarning() << "TreeWidget::createMenu: actionMap is empty";
        return nullptr;
    }
    if (groupFilter.size() != isSubMenu.size()) {
        qWarning() << "TreeWidget::createMenu: groupFilter's size is not meet isSubMenu's size";
        return nullptr;
    }
    auto *menu = new QMenu(this);
    for (int i = 0; i < groupFilter.size(); ++i) {
        const QString &name = groupFilter.at(i);
        if (!d->actionMap.contains(name)) {
            qWarning() << "TreeWidget::createMenu: group " << name << " is not a key of actionMap";
            continue;
        }
        // This runs before the first group too; QMenu by default hides leading and doubled
        // separators.
        menu->addSeparator();
        if (isSubMenu.at(i)) {
            QMenu *sub = menu->addMenu(QString());
            sub->addActions(d->actionMap.value(name));
        } else {
            menu->addActions(d->actionMap.value(name));
        }
    }
    return menu;
}

// Collects the actions in a flat list and fills the menu at the end, so that separators can be
// placed by index. The spot clicked, in viewport coordinates, picks the first part: empty space, a
// group or a device row, the last also adding the row's own actions. Batch operations (in check
// mode) and the custom groups follow. Null means the row has no usable entry in itemsMap.
QMenu *TreeWidget::buildMenu(const QPoint &position)
{
    QList<QAction *> list;
    QList<int> separators;
    auto *menu = new QMenu(this);
    auto addGroupActions = [&](const QString &name, const QList<QAction *> &actions, bool asSubMenu) {
        if (asSubMenu) {
            // The submenu is a child of the menu and is deleted with it.
            auto *sub = new QMenu(name, menu);
            sub->addActions(actions);
            list.append(sub->menuAction());
        } else if (list.isEmpty()) {
            list = actions;
        } else {
            for (QAction *action : actions)
                if (action)
                    list.append(action);
        }
        // The size after a group is the index where the next one starts: groups of 2 and 3 actions
        // record 2 and 5. The final loop puts a separator before index 2 and never reaches 5.
        separators.append(list.size());
    };
    auto addNamed = [&](const QString &name) {
        addGroupActions(name, d->actionMap.value(name), d->subMenuMap.value(name, false));
    };
    QTreeWidgetItem *item = itemAt(position);
    if (!item) {
        addNamed(commonOperationsName());
    } else if (isGroup(item)) {
        addNamed(groupOperationsName());
        // The default actions work on currentItem(), so the clicked row has to be current before
        // one is triggered; the device branch does the same.
        setCurrentItem(item);
    } else {
        if (!d->itemsMap.contains(item)) {
            qWarning() << "TreeWidget::showMenu: The itemMap don't contain the item " << item;
            delete menu;
            return nullptr;
        }
        TreeItem *row = d->itemsMap.value(item);
        if (!row) {
            qWarning() << "TreeWidget::showMenu: The itemMap contains a empty device item ";
            delete menu;
            return nullptr;
        }
        addNamed(itemOperationsName());
        // Moving a row takes a second group to move it to.
        d->actChangeGroup->setEnabled(d->groupsMap.size() > 1);
        addGroupActions(QString(), row->actions(), false);
        setCurrentItem(item);
    }
    if (d->checkMode)
        addNamed(batchOperationsName());
    // These four depend on the spot clicked or on check mode, so the loop over the remaining
    // groups must pass them over.
    const QStringList fixed = {groupOperationsName(), itemOperationsName(), batchOperationsName(),
                               commonOperationsName()};
    for (auto it = d->actionMap.constBegin(); it != d->actionMap.constEnd(); ++it)
        if (!fixed.contains(it.key()))
            addNamed(it.key());
    // The first group is copied whole and may hold null entries, so each is tested here. A 0
    // recorded by an empty first group is ruled out by i > 0.
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0 && separators.contains(i) && !menu->actions().isEmpty() && list.at(i))
            menu->addSeparator();
        if (list.at(i))
            menu->addAction(list.at(i));
    }
    menu->setWindowOpacity(0.95);
    return menu;
}

void TreeWidget::showMenu(const QPoint &position)
{
    QMenu *menu = buildMenu(position);
    if (!menu)
        return;
    // The menu is a child of the tree, so it may already be gone when exec() returns.
    QPointer<QMenu> guard(menu);
    // The rows and actions the menu shows stay while it is open (the hold
    // goes with the tree, should an action delete it).
    QPointer<TreeWidget> self(this);
    d->hold();
    menu->exec(viewport()->mapToGlobal(position));
    if (self)
        d->release();
    if (guard)
        guard->deleteLater();
}

// Default actions.

void TreeWidget::refreshItems() {}

void TreeWidget::actAddNewItem()
{
    if (!d->operatorDelegate)
        return;
    // The group is read before createItem(), so an override that prompts cannot redirect the new
    // row by a change of selection.
    const QString name = groupNameOf(currentItem());
    TreeItem *row = d->operatorDelegate->createItem();
    if (row)
        addItem(row, name, -1);
}

void TreeWidget::actDeleteCurrentItem()
{
    if (!d->itemsMap.contains(currentItem())) {
        qDebug() << "TreeWidget::actDeleteCurrentItem !d->itemsMap.contains";
        return;
    }
    TreeItem *row = d->itemsMap.value(currentItem());
    if (!row)
        return;
    // Offline, the device is also taken out of LocalNetFile by its IP address, which must be read
    // from the row before removeItem() gets it.
    if (ApplicationConfigManager::instance()->isOfflineMode()) {
        if (auto *device = qobject_cast<DeviceTreeItem *>(row))
            LocalNetFile::removeDevice(device->getDeviceInfo()->ipAddress());
    }
    removeItem(row, true);
}

void TreeWidget::actRenameItem() {}

// The row is remembered by key, not by pointer, across the prompt. Its present group is left out
// of the choices, and an empty answer changes nothing.
void TreeWidget::actReGroupItem()
{
    if (!d->operatorDelegate)
        return;
    TreeItem *row = currentTreeItem();
    const QString key = row ? row->key() : QString();
    QStringList groups = groupNames();
    groups.removeOne(groupNameOf(currentItem()));
    const QString target = d->operatorDelegate->chooseGroup(groups);
    if (target.isEmpty())
        return;
    // The prompt ran an event loop: the row is found again.
    row = currentTreeItem();
    if (!row || row->key() != key)
        row = findItem(key);
    if (row)
        addItem(row, target, -1);
}

void TreeWidget::actAddNewGroup()
{
    if (!d->operatorDelegate)
        return;
    const QString name = InputDialog::getText(this, trMenu("添加分组"), trMenu("请输入分组名"));
    if (!d->groupsMap.contains(name)) {
        addGroup(name);
        return;
    }
    // arg() runs after the translation, so the text looked up still contains its %1.
    MessageBox::warning(trMenu("添加分组失败：分组\"%1\"已存在").arg(name), this);
}

void TreeWidget::actDeleteCurrentGroup()
{
    removeGroup(groupNameOf(currentItem()), true);
}

void TreeWidget::actRenameCurrentGroup()
{
    if (!d->operatorDelegate)
        return;
    // The old name is fixed before the prompt opens, so a later change of the current row does not
    // alter which group is renamed.
    const QString old = groupNameOf(currentItem());
    const QString name = InputDialog::getText(this, trMenu("修改分组"), trMenu("请输入新的分组名"));
    renameGroup(old, name);
}

void TreeWidget::actDeleteChecked()
{
    // The names are gathered first because removing a group inside the loop could invalidate the
    // map's iterators.
    QStringList groups;
    for (auto it = d->groupsMap.constBegin(); it != d->groupsMap.constEnd(); ++it)
        if (it.value() && it.value()->isChecked())
            groups.append(it.key());
    for (const QString &name : qAsConst(groups))
        removeGroup(name, true);
    // The copy is taken after the groups are removed, so it reflects what they left in itemsMap,
    // and removeItem() can change the map during the loop.
    const QList<TreeItem *> rows = d->itemsMap.values();
    for (TreeItem *row : rows)
        if (row && row->isChecked())
            removeItem(row, true);
}
