#pragma once

#include "ostrel_devicetree_export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QDataStream;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TreeItemPrivate;

// One row of a tree view: owns its QTreeWidgetItem, the widgets of its
// columns and its child rows; keeps its own actions (context-menu entries),
// check, enable and expand state, its group name and the rows it is bound to.
// GUI thread only.
class OSTREL_DEVICETREE_EXPORT TreeItem : public QObject
{
    Q_OBJECT

public:
    TreeItem();
    ~TreeItem() override;

    virtual bool bind(TreeItem *source, int mode = 1);
    virtual QStringList headerLabels() const;
    virtual bool contains(const QString &text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    virtual QString sortKey() const;
    virtual QStringList sortKeys() const;
    virtual QString key() const;
    virtual QString itemType() const;
    virtual void addToTreeWidget(QTreeWidget *tree, int index = -1);
    virtual void setParentItem(TreeItem *parent);
    virtual void addChild(TreeItem *child, int index = -1);
    virtual QString groupName() const;
    virtual void setGroupName(const QString &name);
    // Reads the row's state; false when the stream holds another row type.
    virtual bool operator<<(QDataStream &stream);
    virtual QDataStream &operator>>(QDataStream &stream) const;
    virtual TreeItem &operator=(const TreeItem &other);
    virtual bool lessThan(const TreeItem *other) const;

    QTreeWidget *treeWidget() const;
    QTreeWidgetItem *treeWidgetItem() const;
    bool isChecked() const;
    bool isCheckable() const;
    bool isEnable() const;
    bool isExpanded() const;
    bool isVisible() const;
    void setExpanded(bool expanded);
    TreeItem *parentItem() const;
    TreeItem *rootItem() const;
    TreeItem *child(int index) const;
    QList<TreeItem *> childItems() const;
    void removeChild(TreeItem *child);
    void removeChild(int index);
    bool addToTopLevelItem(QTreeWidgetItem *parent, int index = -1);
    void insertWidget(QWidget *widget, int column = -1);
    // The widget of a column, null when there is none or it is gone.
    QWidget *widget(int column) const;
    QList<QAction *> actions() const;
    void addAction(QAction *action);
    void addAction(QAction *action, const QObject *receiver, const char *member);
    void addActions(const QList<QAction *> &actions);
    void removeAction(QAction *action);
    QList<QPointer<TreeItem>> bindSourceList() const;
    QList<QPointer<TreeItem>> bindTargetList() const;
    bool unbind(TreeItem *other);
    void unbindAll();
    void copyBindings(const TreeItem *other);
    void printBindings() const;
    // Process-local identities of the row and of its tree-widget item (the
    // drag format carries them); never 0 once made.
    qint32 rowId() const;
    qint32 itemId() const;

    static bool itemLessThan(const TreeItem *a, const TreeItem *b);
    // Takes over another row's tree-widget item, column widgets and place
    // (its parent row's child list or the top level), which that row is left
    // without, then takes its state as operator= does: a copy made for a
    // re-add then needs no new widgets. False, and nothing changed, when this
    // row kind cannot (canHandOver). place, when known, is where the old row
    // stands among its parent row's children.
    bool takeOver(TreeItem *old, int place = -1);
    // The row's widgets can pass to a copy of the same kind (takeOver).
    virtual bool canHandOver() const;

    // A row whose key changes while it is in a tree says so here: its tree
    // indexes its rows by key and looks again after a change.
    void noteKeyChanged() const;
    // A change of the row's record: what its tree worked out from its rows
    // (a prepared order, a re-add's checks) no longer holds. Other trees'
    // plans are not touched.
    void noteRowsChanged() const;

signals:
    void checkStateChanged(bool checked);
    void checkAbleChanged(bool checkable);
    void enableChanged(bool enable);
    void addedToTreeWidget(QTreeWidget *tree);
    void visibleChanged(bool visible);
    void loseFocus();
    void getFocus();
    void focusChanged(bool focus);
    void actionAdded(QAction *action);
    void actionRemoved(QAction *action);

public slots:
    virtual void setChecked(bool checked);
    virtual void setEnable(bool enable);
    virtual void updateItem();
    virtual void expand();
    virtual void collapse();
    void setCheckable(bool checkable);
    void setDisable(bool disable);
    void setVisible(bool visible);
    void removeChildAtList(QObject *object);
    void onItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);

protected:
    explicit TreeItem(TreeItemPrivate &dd);
    TreeItemPrivate *d_func() const { return d.get(); }
    // While a copy takes over a row's item and widgets (takeOver): they show
    // the state the copy is given.
    bool isTakingOver() const;
    // Makes the tree-widget item when the row has none.
    QTreeWidgetItem *ensureItem();
    // Places the column widgets and header texts in the row's tree.
    bool attachToTree();
    // setChecked calls these before checkStateChanged, directly rather than
    // through connections, so that checking many rows costs no signal chain
    // per row: the row shows its new state in its own widgets, and its parent
    // row hears of the child's change.
    virtual void showCheckState(bool checked);
    // setCheckable calls this before checkAbleChanged, for the same reason.
    virtual void showCheckable(bool checkable);
    // The row kind's part of takeOver: its own members that refer to the
    // old row's widgets, and their connections.
    virtual bool takeOverWidgets(TreeItem *old);
    // A child row was replaced in place by its copy (takeOver).
    virtual void childReplaced(TreeItem *old, TreeItem *copy);
    // Runs before actions() answers: a row may make its actions here, when
    // they are first needed.
    virtual void prepareActions();
    virtual void childCheckStateChanged(TreeItem *child, bool checked);
    // A child left this row (removeChild); wasShown is whether it counted as
    // shown just before. The default refreshes the row (updateItem).
    virtual void childRemoved(TreeItem *child, bool wasShown);
    // A child was shown or hidden (setVisible).
    virtual void childShownChanged(TreeItem *child, bool shown);
    void connectNotify(const QMetaMethod &signal) override;

private:
    std::unique_ptr<TreeItemPrivate> d;
    friend class TreeItemPrivate;
    friend class TreeWidgetPrivate;
    friend class RowRegistry;
    TreeItem(const TreeItem &) = delete;
};

OSTREL_DEVICETREE_EXPORT QDataStream &operator<<(QDataStream &stream, const TreeItem &item);
OSTREL_DEVICETREE_EXPORT QDataStream &operator>>(QDataStream &stream, TreeItem &item);
