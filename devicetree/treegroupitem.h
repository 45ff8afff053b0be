#pragma once

#include "ostrel_devicetree_export.h"

#include "devicetree/treeitem.h"

class TreeGroupItemPrivate;

// Header row of one group of a TreeWidget: its children are the group's rows;
// its widget shows a check box, the group name ("未分组" for the empty name)
// and the count of enabled over shown rows.
class OSTREL_DEVICETREE_EXPORT TreeGroupItem : public TreeItem
{
    Q_OBJECT

public:
    TreeGroupItem();
    ~TreeGroupItem() override;

    QString key() const override;
    QString groupName() const override;
    QString itemType() const override;
    void addChild(TreeItem *child, int index = -1) override;
    void setGroupName(const QString &name) override;

    bool isRefreshEnabled() const;
    void setRefreshEnabled(bool enabled);

    // While deferred, the children's check changes are not counted one by
    // one; ending the deferral recounts the group once.
    bool isCheckCountDeferred() const;
    void setCheckCountDeferred(bool deferred);

    // Puts the child rows in the order of their items, after the tree
    // sorted the items themselves.
    void followItemOrder();

public slots:
    void updateItem() override;
    void updateCheckStateByChildren();
    void updateCheckStateFromUI();

protected:
    explicit TreeGroupItem(TreeGroupItemPrivate &dd);
    void childCheckStateChanged(TreeItem *child, bool checked) override;
    void childReplaced(TreeItem *old, TreeItem *copy) override;
    void childRemoved(TreeItem *child, bool wasShown) override;
    void childShownChanged(TreeItem *child, bool shown) override;

private:
    void showCheckedCount();
    void childEnableChanged(bool enabled);
    TreeGroupItemPrivate *d_func() const;
};
