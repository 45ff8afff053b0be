#pragma once

#include "ostrel_devicetree_export.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTreeWidgetItem>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TreeItem;

// The tree-widget item a row makes: a plain item of the default type that
// can be put in an order given by rank (a re-sort moves items this way, so
// their column widgets stay).
class OSTREL_DEVICETREE_EXPORT TreeRowItem : public QTreeWidgetItem
{
public:
    TreeRowItem() : QTreeWidgetItem(0) {}
    bool operator<(const QTreeWidgetItem &other) const override;
    int rank = 0;
    // Set while a tree puts its items in the order of their ranks; otherwise
    // items compare as plain items (a sort by a column's text).
    static bool byRank;
};

// State of a TreeItem; the private classes of the row kinds derive from it.
class OSTREL_DEVICETREE_EXPORT TreeItemPrivate
{
public:
    explicit TreeItemPrivate(TreeItem *q);
    virtual ~TreeItemPrivate();

    static qint32 nextId();

    TreeItem *q;
    QTreeWidgetItem *item = nullptr;
    QMap<int, QPointer<QWidget>> widgets;
    QList<QAction *> actions;
    bool checked = false;
    bool checkable = false;
    bool enabled = true;
    bool expanded = false;
    // Hidden as asked; the view forgets it when the item leaves, so it is
    // applied again whenever the item is placed.
    bool hidden = false;
    // Set once anything connects to checkStateChanged: until then a change
    // is not emitted, so rows nobody follows cost no signal when checked.
    bool checkFollowed = false;
    // While a copy takes over a row (takeOver): the widgets it was handed
    // already show the check state, so changes of checkable are not emitted.
    bool takingOver = false;
    QList<QPointer<TreeItem>> bindSourceList;
    QList<QPointer<TreeItem>> bindTargetList;
    QList<TreeItem *> children;
    TreeItem *parentItem = nullptr;
    QString groupName;
    // The tree whose focus changes reach this row; one connection per tree.
    QPointer<QTreeWidget> focusTree;
    QMetaObject::Connection focusConnection;
    qint32 rowId = 0;
    qint32 itemId = 0;
};
