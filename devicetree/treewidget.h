#pragma once

#include "ostrel_devicetree_export.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <memory>

class QAction;
class QDropEvent;
class QMenu;
class QMimeData;
class TreeGroupItem;
class TreeItem;
class TreeWidgetOperator;
class TreeWidgetPrivate;

// The tree view of TreeItem rows: a registry of its rows and group rows,
// flat or grouped display, check mode, search, a right-click menu built from
// named action groups, and drag and drop of rows inside the same tree. It
// owns its rows. GUI thread only.
class OSTREL_DEVICETREE_EXPORT TreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    static const char *const kMimeType; // "Velmora/Ostrel/treeItemData"

    explicit TreeWidget(QWidget *parent = nullptr);
    ~TreeWidget() override;

    TreeItem *addItem(TreeItem *item, const QString &group = QString(), int index = -1);
    TreeItem *addItems(const QList<TreeItem *> &items, const QString &group = QString());
    // Makes blank copies of the tree's rows for the next re-add to take in
    // place of its own, at most budget of them a call; true once there is
    // one for every row. The re-add deletes the copies it leaves.
    bool makeSpareRows(int budget);
    // Checks a re-add of these rows and takes its blank copies now, so that
    // the next re-add of the same list, if no row or item changed meanwhile,
    // only moves the rows.
    void prepareReadd(const QList<TreeItem *> &rows);
    // With deleteItem the row leaves the tree at once and is deleted from
    // the event loop (a slot of it may still be running).
    bool removeItem(TreeItem *item, bool deleteItem = true);
    QList<TreeItem *> getItems() const;
    QHash<QString, TreeItem *> getItemMap() const;
    TreeItem *findItem(const QString &key) const;
    TreeItem *getItem(int index) const;
    int itemCount() const;
    TreeItem *currentTreeItem() const;
    int indexOfItem(TreeItem *item, TreeGroupItem **group = nullptr) const;
    QString groupName(QTreeWidgetItem *item) const;
    QString groupNameOf(QTreeWidgetItem *item) const;
    QString groupNameOf(const TreeItem *item) const;
    TreeGroupItem *currentGroup() const;
    TreeGroupItem *group(const QString &name) const;
    QStringList groupNames() const;
    bool isGroup(QTreeWidgetItem *item) const;
    bool isGroupable() const;
    QList<TreeItem *> getCheckedItems(bool includeUncheckable = false, bool includeHidden = false) const;
    QList<TreeItem *> operationItems() const;
    bool isCheckMode() const;
    bool isBusy() const;
    void setBusy(bool busy);
    void setOperatorDelegate(TreeWidgetOperator *delegate);
    TreeWidgetOperator *operatorDelegate() const;

    using QWidget::addAction;
    using QWidget::addActions;
    using QWidget::insertAction;
    using QWidget::removeAction;
    void addAction(QAction *action, const QString &group);
    void addActions(const QList<QAction *> &actions, const QString &group);
    void insertAction(QAction *action, const QString &group, int index);
    QMenu *addMenu(const QList<QAction *> &actions, const QString &title, const QString &group, int index = -1);
    void removeAction(QAction *action, const QString &group);
    void removeActions(const QString &group);
    void setActions(const QList<QAction *> &actions, const QString &group);
    QList<QAction *> groupActions(const QString &group) const;
    void setSubMenu(const QString &group, bool subMenu);
    QMenu *createMenu(const QStringList &groups);
    QMenu *createMenu();
    // The menu showMenu runs at that viewport position (null when none is
    // shown); the caller owns it.
    QMenu *buildMenu(const QPoint &position);

    // The drag payload of a registered row (empty for none or a group row).
    QByteArray dragPayload(TreeItem *item) const;
    QMimeData *dragMimeData(TreeItem *item) const;
    // The row a drop of this payload onto target gives: the registered row
    // (or the copy a re-sort left of it), or a new row read from the payload
    // (owned by the caller, *created set); null when the drop is refused.
    TreeItem *rowFromPayload(const QByteArray &payload, QTreeWidgetItem *target, bool *created = nullptr);
    qint32 treeId() const;

    void startRefreshTimer(int msec);
    void stopRefreshTimer();

    // The keys of the four action groups, the same in every language.
    static QString groupOperationsName();
    static QString itemOperationsName();
    static QString batchOperationsName();
    static QString commonOperationsName();

signals:
    void beBusy(bool busy);
    void groupableChanged(bool groupable);
    void checkableChanged(bool checkable);

public slots:
    void search(const QString &text);
    void showMenu(const QPoint &position);
    void clear(bool deleteItems);
    void clear() { clear(false); }
    void expandCurrentItem();
    void enableCheckMode(bool enable);
    void enableCheckMode() { enableCheckMode(true); }
    void disableCheckMode(bool disable) { enableCheckMode(!disable); }
    void disableCheckMode() { enableCheckMode(false); }
    virtual void enableGroup(bool enable);
    void enableGroup() { enableGroup(true); }
    void disableGroup(bool disable) { enableGroup(!disable); }
    void disableGroup() { enableGroup(false); }
    void selectAll() override;
    void deselectAll();
    void toggleAll();
    bool addGroup(TreeGroupItem *group);
    TreeGroupItem *addGroup(const QString &name);
    bool renameGroup(const QString &oldName, const QString &newName);
    bool removeGroup(const QString &name, bool deleteItems);
    bool removeGroup(const QString &name) { return removeGroup(name, true); }
    void sort(const QModelIndex &index);
    bool removeItemFromMap(QObject *object);
    bool removeGroupFromMap(QObject *object);
    virtual void refreshItems();
    virtual void actAddNewItem();
    virtual void actDeleteCurrentItem();
    virtual void actRenameItem();
    virtual void actReGroupItem();
    virtual void actAddNewGroup();
    virtual void actDeleteCurrentGroup();
    virtual void actRenameCurrentGroup();
    virtual void actDeleteChecked();
    // The view's own versions read its layout without asking for it first.
    // As slots they are the ones a call by name reaches (a connection by
    // signature, invokeMethod), also through a QTreeWidget or
    // QAbstractItemView pointer; a plain C++ call through such a pointer
    // runs Qt's own, which finds rows appended this turn through
    // viewOptions and verticalScrollbarValueChanged.
    void scrollToItem(const QTreeWidgetItem *item, QAbstractItemView::ScrollHint hint = EnsureVisible);
    void scrollToBottom();

public:
    virtual void dropItem(TreeItem *item, QDropEvent *event);
    virtual QMenu *createMenu(const QStringList &groupFilter, const QList<bool> &isSubMenu);

    // Lays out the rows, or, for rows appended out of sight shortly after
    // the last layout, places their widgets and lays out a little later.
    void doItemsLayout() override;
    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void keyboardSearch(const QString &search) override;
    void reset() override;
    // Sets the widget of a row in whatever tree holds it; a row just
    // appended to the end of a TreeWidget gets it without a full layout,
    // once the turn that appended it ends (or anything asks for rows'
    // places first).
    static void setRowWidget(QTreeWidgetItem *item, int column, QWidget *widget);
    // Opens a row as expandItem does; a row appended in place this turn
    // opens without a repaint of all the view shows.
    static void expandRow(QTreeWidgetItem *item);

protected:
    TreeWidget(TreeWidgetPrivate &dd, QWidget *parent);
    // Set while a menu or a modal dialog of the tree is open or a drag of
    // it runs: deferred work (re-sorts, deletion of replaced and removed
    // rows) waits for holdReleased.
    bool isHeld() const;
    virtual void holdReleased();
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    TreeWidgetPrivate *d_func() const { return d.get(); }

    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // Places the row widgets in one walk down the shown rows (the view's own
    // pass asks each widget's position from the top, for every widget).
    void updateEditorGeometries() override;
    // The view asks for its options before it measures rows, in its own code
    // too (a plain call through a base pointer): row widgets still waiting
    // for their pass are set first, so the rows are measured with them.
    QStyleOptionViewItem viewOptions() const override;
    // A scroll to the range's end while rows wait for their pass goes on to
    // the end they make.
    void verticalScrollbarValueChanged(int value) override;
    // A scroll places the widgets of the rows it brings near.
    void scrollContentsBy(int dx, int dy) override;
    // While rows appended in place this turn wait for their pass
    // (finishGrowth), so does what else asks for the scroll range and the
    // widgets' places: groups opened one by one are placed in one pass.
    void updateGeometries() override;
    // New rows leave the widgets to the layout they bring; rows appended at
    // the end of the view join its layout in place (the view would lay out
    // every row at once for each row added).
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;
    // A window made modal or no longer blocked is told to the row widgets
    // shown only (Qt tells every widget under the viewport, each row's
    // children too).
    bool viewportEvent(QEvent *event) override;

    // Takes the row's item out of wherever it sits in the tree.
    void detachItem(TreeItem *item);
    // Adds every row again, in this order, at the end of its group, as addItem
    // does one by one; the old rows leave the view before the copies come.
    // The rows' groups are made first with their refresh off: the caller
    // turns it on again.
    void readdItems(const QList<TreeItem *> &rows);
    // The re-add of readdItems done by moving the rows' items and handing
    // their widgets to the copies; false, with nothing changed, when a row
    // does not allow it.
    bool readdInPlace(const QList<TreeItem *> &rows);

private:
    void setUp();
    std::unique_ptr<TreeWidgetPrivate> d;
    friend class TreeWidgetPrivate;
    friend class TreeItem;
};
