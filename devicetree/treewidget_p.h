#pragma once

#include "ostrel_devicetree_export.h"

#include "devicetree/deferreddeleter.h"
#include "devicetree/rowplacer.h"
#include "devicetree/rowregistry.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>
#include <QVector>

#include <memory>
#include <unordered_map>
#include <vector>

class QAction;
class QTimer;
class QTreeWidgetItem;
class QWidget;
class TreeGroupItem;
class TreeItem;
class TreeWidget;
class TreeWidgetOperator;

class OSTREL_DEVICETREE_EXPORT TreeWidgetPrivate
{
public:
    explicit TreeWidgetPrivate(TreeWidget *q);
    virtual ~TreeWidgetPrivate();

    TreeWidget *q;
    QMap<QString, TreeGroupItem *> groupsMap;
    // The rows the tree holds (see RowRegistry for what it keeps to).
    RowRegistry registry;
    // Its rows by item, for reading.
    const RowRegistry::ItemMap &itemsMap = registry.items();
    // 0 unchecks, 1 checks, 2 inverts every row.
    void setAllChecked(int mode);
    QHash<QString, QList<QAction *>> actionMap;
    QHash<QString, bool> subMenuMap;
    QAction *actAddGroup = nullptr;
    QAction *actRenameGroup = nullptr;
    QAction *actDeleteGroup = nullptr;
    QAction *actAddItem = nullptr;
    QAction *actDeleteItem = nullptr;
    QAction *actRenameItem = nullptr;
    QAction *actChangeGroup = nullptr;
    QAction *actDeleteChecked = nullptr;
    // The tree's own actions take their texts in the language installed now.
    void setActionTexts();
    std::unique_ptr<TreeWidgetOperator> operatorDelegate;
    QTimer *expandTimer = nullptr;
    bool checkMode = false;
    bool groupable = false;
    bool busy = false;
    // While a menu of the tree is open or a drag of it runs, retirement
    // and deferred re-sorts wait (TreeWidget::isHeld); the last release
    // tells the tree (holdReleased).
    int holds = 0;
    std::unique_ptr<DeferredDeleter::Hold> deleteHold;
    void hold();
    void release();
    // While a modal window blocks the tree: the event loop level it came at.
    // A nested loop run meanwhile (a dialog's exec) holds deferred re-sorts,
    // and rows retired then are deleted only once back at that level.
    bool blocked = false;
    int blockedLevel = 0;
    bool inModalLoop() const;
    QTimer *refreshTimer = nullptr;
    bool refreshing = false;
    qint32 treeId = 0;
    // The placement of the row widgets (see RowPlacer), and what the lazy
    // layout reads of it.
    RowPlacer placer;
    const QPersistentModelIndex &lastShown = placer.lastShown();
    const int &contentBottom = placer.contentBottom();
    // The view as the placer sees it (treeplacer.cpp).
    class TreePlacerView;
    bool layingOut = false;
    bool placingBand = false;
    // After a scroll: the widgets of rows that came near are placed, those of
    // rows gone out of the band parked.
    void placeBand();
    int contentOffset() const;
    // Moves on when the view may have changed the widgets of items it still
    // holds (rows taken out, a reset, widgets taken away): what the items
    // remember of their widgets (TreeRowItem::cellWidget) is then stale.
    quint64 cellEpoch = 1;
    // The view's layout the rows were last placed for.
    struct Frame
    {
        int columns = -1;
        int indentation = 0;
        bool decorated = false;
        bool rightToLeft = false;
        int scrollMode = 0;
        int treePosition = 0;
        int viewportWidth = 0;
        int headerLength = 0;
        bool operator==(const Frame &o) const
        {
            return columns == o.columns && indentation == o.indentation && decorated == o.decorated &&
                   rightToLeft == o.rightToLeft && scrollMode == o.scrollMode && treePosition == o.treePosition &&
                   viewportWidth == o.viewportWidth && headerLength == o.headerLength;
        }
    };
    Frame frame;
    // Every row is placed by the next pass (not only rows appended since).
    bool placeAll = true;
    // Items appended since the last pass.
    QSet<QTreeWidgetItem *> newItems;
    bool insertingRows = false;
    // Set while clear() takes the rows out.
    bool clearing = false;
    // Every group and row leaves the tree, deleted or not; rows not deleted
    // take their items out with them, and other items are deleted.
    void takeRowsOut(bool deleteRows);
    // The model is about to delete its items (QTreeWidget::clear, also
    // through a base pointer, which skips clear()): the rows leave first,
    // and nothing kept of the items is read after.
    void aboutToReset();
    // The view lays out every row each time rows come that appendToView
    // cannot take (a layout was pending already), so rows appended out of
    // sight at the end of the view (to the top level, or to the groups at
    // its end) wait for a layout of their own, at most kLayoutGapMs after the
    // last one; their widgets are placed meanwhile. While it waits
    // (layoutBehind) the view knows the top level above viewRows only, and
    // of the last of those (when open) its first viewTail rows.
    static constexpr int kLayoutGapMs = 100;
    QBasicTimer layoutTimer;
    QElapsedTimer sinceLayout;
    int viewRows = 0;
    int viewTail = 0;
    int appendedSinceLayout = 0;
    // Rows appended under a group's row: they do not wait.
    bool appendedDeep = false;
    bool layoutBehind = false;
    // Set while the view lays out on its own account (its delayed-layout
    // timer, a paint), not for a call that asks where rows are.
    bool waitAllowed = false;
    // The layout running only adds the rows placed while it waited.
    bool caughtUp = false;
    Frame currentFrame() const;
    // No row follows the item's own in view order: it and each row above it
    // is the last child of its parent.
    bool endsView(QTreeWidgetItem *item) const;
    bool layoutMayWait() const;
    // Whether the view laid the row out (while its layout waits).
    bool laidOut(const QModelIndex &index) const;
    // The next shown row in view order, found from the items, not the view.
    QModelIndex nextShown(const QModelIndex &index) const;
    // The view's layout made whole now, if it waits, and the scroll range
    // after rows appended in place.
    void catchUp();
    // Rows appended at the end of the view (of the top level, or of an open
    // group's rows that end it) go straight into the view's list of laid-out
    // rows, and rows appended to a closed group there only mark it as having
    // rows; false, with nothing done, when the list cannot take them as it
    // stands (a layout pending or waiting, rows after them).
    // The scroll range and the widgets follow within the turn
    // (finishGrowth), repainting from the first row whose look changed
    // (grownFrom, an index into the view's list).
    bool appendToView(const QModelIndex &parent, int start, int end);
    // Whether the running Qt is the one this was built with, whose private
    // view classes appendToView and the growth pass read and write (compared
    // once; OSTREL_TREE_PUBLIC_VIEW set in the environment says no, for the
    // tests of the public path). Otherwise every row goes the view's way.
    static bool sharesViewList();
    // The view's layout holds every row there is (viewRows, viewTail).
    void noteViewRows();
    // The list changed from view row `from` on: finishGrowth follows.
    void noteGrowth(int from);
    void finishGrowth();
    // While rows appended in place wait for their pass, the vertical range
    // reaches a step past its end as it stands (the view's own scrollToBottom
    // reads it without asking the tree): a scroll that lands on that end
    // (sentToEnd) is taken to the true end when the range is whole again
    // (settleEnd).
    void stepPastEnd();
    void settleEnd();
    int steppedTo = -1;
    bool sentToEnd = false;
    // Sets a row's widget; for a row appended in place (one of the last
    // kRecentRows of the view) or in a closed group, without the full
    // layout the view asks for. A row appended in place gets it with the
    // growth pass (pendingWidgets), or before anything else changes or
    // lays out the rows (attachPendingWidgets).
    void setRowWidget(QTreeWidgetItem *item, int column, QWidget *widget);
    static constexpr int kRecentRows = 16;
    struct PendingWidget {
        QTreeWidgetItem *item;
        int column;
        QPointer<QWidget> widget;
    };
    std::vector<PendingWidget> pendingWidgets;
    void attachPendingWidgets();
    // Sets a widget without the layout the view would ask for; `at` is the
    // row's place in the view's list, measured again with the widget.
    void attachWidget(QTreeWidgetItem *item, int column, QWidget *widget, int at);
    // The place of a row appended in place whose pass is still to come,
    // looked for from the list's end down to grownFrom (and `lowest`); -1
    // if not there, or if the list no longer holds the rows as appended.
    int grownRow(const QModelIndex &index, int lowest = 0) const;
    // Opens a row; one appended in place without repainting all in sight.
    void expandRow(QTreeWidgetItem *item);
    QBasicTimer growTimer;
    int grownFrom = -1;
    // The rows a re-sort replaced go to the deferred deleter (set while
    // readdItems takes them out).
    bool retiring = false;
    void retire(TreeItem *row);
    // Blank rows made ahead of a re-add (makeSpareRows), by row kind, and
    // how many rows of rowList they were made for.
    QHash<QString, QVector<TreeItem *>> spareRows;
    int sparesMade = 0;
    TreeItem *takeSpare(const QString &type);
    // Also the blank copies of a plan not taken.
    void dropSpares();
    // The checks of a re-add in place and its blank copies, made a turn
    // ahead of it (TreeWidget::prepareReadd) for one list of rows. A plan
    // holds while no row changed or came or left (the registry's epoch), the
    // view's items and the groups stand as they were (shapeEpoch), and the
    // tree is in the same mode. It holds the rows themselves, never places
    // in the registry's map, which a copy of it taken and dropped between
    // the turns would leave pointing into freed nodes.
    struct ReaddPlan
    {
        QList<TreeItem *> rows;
        QVector<int> visits;
        QVector<TreeGroupItem *> groups;
        // Each row's place among its siblings when planned: its place among
        // its group's children too, which spares the hand-over a search.
        QVector<int> places;
        QVector<TreeItem *> copies;
        bool groupable = false;
        quint64 rowsEpoch = 0;
        quint64 shapeEpoch = 0;
    };
    std::unique_ptr<ReaddPlan> readdPlan;
    // Moves on when the view's model inserts, removes or moves items, or a
    // group comes, goes or is renamed.
    quint64 shapeEpoch = 0;
    bool planReadd(const QList<TreeItem *> &rows, ReaddPlan &plan);
    bool planHolds(const QList<TreeItem *> &rows) const;
    // Its copies go back to the spares.
    void dropPlan();
};
