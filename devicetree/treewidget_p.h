#pragma once

#include "ostrel_devicetree_export.h"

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
    QMap<QTreeWidgetItem *, TreeItem *> itemsMap;
    // The rows of itemsMap side by side, for walks over all of them; made
    // again after itemsMap changed.
    const QVector<TreeItem *> &rowList();
    // 0 unchecks, 1 checks, 2 inverts every row.
    void setAllChecked(int mode);
    QVector<TreeItem *> rowListCache;
    bool rowListValid = true;
    // Every registered row: its tree-widget item and the key it had when
    // last indexed, found by the row's identity alone (its destructor has
    // already run when destroyed() arrives).
    struct RowEntry
    {
        QTreeWidgetItem *item;
        QString key;
    };
    QHash<const QObject *, RowEntry> rowEntries;
    // The first registered row of each key in registry order; made again
    // after a row's key changed (TreeItem::keyEpoch) or a duplicate left.
    QHash<QString, TreeItem *> keyIndex;
    int keyDupes = 0;
    bool keyIndexValid = false;
    quint64 keyIndexEpoch = 0;
    void registerRow(TreeItem *row, QTreeWidgetItem *item);
    // A copy takes the place of the row its slot in itemsMap holds, with the
    // same item and key.
    void handOver(TreeItem *copy, QMap<QTreeWidgetItem *, TreeItem *>::iterator slot);
    void unregisterRow(const QObject *row);
    void rebuildKeyIndex();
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
    std::unique_ptr<TreeWidgetOperator> operatorDelegate;
    QTimer *expandTimer = nullptr;
    bool checkMode = false;
    bool groupable = false;
    bool busy = false;
    QTimer *refreshTimer = nullptr;
    bool refreshing = false;
    qint32 treeId = 0;
    static constexpr quint64 kUnplaced = ~quint64(0);
    // Per row widget: the cell it was last placed in and the geometry that
    // gave; a widget still there in the same cell is not placed again.
    struct Placed
    {
        QPointer<QWidget> widget;
        QRect cell;
        QRect geometry;
        // The pass that last found the widget's row shown; 0 when hidden
        // here, kUnplaced when shown by the view and not placed yet.
        quint64 pass = kUnplaced;
        // The delegate's part of the row height, for hintEpoch; -1 when
        // not known.
        int delegateHeight = -1;
        quint64 hintEpoch = 0;
        // The widget's own part of the height when last placed.
        int editorHeight = -1;
        // hintEpoch when the delegate last placed the widget in its cell; 0
        // after the row's data changed.
        quint64 insetEpoch = 0;
        // Hidden here as far from the viewport (see kBandPages).
        bool parked = false;
    };
    QHash<QWidget *, Placed> placed;
    // A row a placement pass places: its height, its top in the content,
    // and the first column's widget and its entry, when known.
    struct ShownRow
    {
        QModelIndex index;
        QTreeWidgetItem *item;
        int top;
        int height;
        int depth;
        QWidget *widget;
        Placed *entry;
        // The first column's cell across: its left edge and width.
        int x;
        int width;
    };
    // Every shown row in view order, as the passes since the last full one
    // placed them (rowY holds their tops); its items and entries hold while
    // cellEpoch is shownEpoch.
    QVector<ShownRow> shownRows;
    quint64 shownEpoch = 0;
    // Only the widgets of rows within kBandPages viewport heights of the
    // viewport are shown and placed (in a one-column tree); the others are
    // hidden (parked) until a scroll brings their rows near. Each shown
    // widget is a sibling that every paint of the viewport walks, and every
    // placement one setGeometry. The rows of the band, as indexes into
    // shownRows.
    static constexpr int kBandPages = 1;
    // A shorter list keeps every widget shown: a re-sort shows and hides the
    // widgets of the band's rows, each far dearer than placing a widget out
    // of sight, so parking pays only where most rows lie far away. Rows are
    // parked from this many viewport heights of content on.
    static constexpr int kParkFromPages = 100;
    bool parking = false;
    int bandFirst = 0;
    int bandEnd = 0;
    bool layingOut = false;
    bool placingBand = false;
    // The rows of shownRows whose widgets are placed: those reaching into
    // the viewport grown by kBandPages of its height above and below.
    QPair<int, int> bandRange(const QVector<ShownRow> &rows, int offset) const;
    // The child of the viewport holding the focus: never parked.
    QWidget *focusRow() const;
    void park(QWidget *widget, Placed &entry);
    // Puts a shown row's widget in its cell (in viewport coordinates); with
    // followed, a widget already placed whose row moved with the content
    // (a scroll) is left where the scroll put it.
    void placeInCell(QWidget *widget, Placed &entry, const QRect &cell, const QModelIndex &index,
                     QStyleOptionViewItem &option, const QRect &area, bool followed);
    // After a scroll: the widgets of rows that came near are placed, those of
    // rows gone out of the band parked.
    void placeBand();
    int contentOffset() const;
    // Moves on when the view may have changed the widgets of items it still
    // holds (rows taken out, a reset, widgets taken away): what the items
    // remember of their widgets (TreeRowItem::cellWidget) is then stale.
    quint64 cellEpoch = 1;
    Placed &placedEntry(QWidget *widget, bool *created = nullptr);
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
    // The last shown row placed, the bottom of the rows placed, and the top
    // of each shown row in the content, in view order.
    QPersistentModelIndex lastShown;
    int contentBottom = 0;
    QVector<int> rowY;
    // Items appended since the last pass, and widgets the view
    // showed since then that no pass placed yet.
    QSet<QTreeWidgetItem *> newItems;
    QVector<QPointer<QWidget>> unplaced;
    quint64 placePasses = 0;
    // Moves on when every row's delegate height may have changed (font, style).
    quint64 hintEpoch = 1;
    bool insertingRows = false;
    // Set while clear() takes the rows out.
    bool clearing = false;
    // The view lays out every row each time rows come, so rows appended out
    // of sight at the end of the view (to the top level, or to the groups at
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
    bool layoutMayWait() const;
    // Whether the view laid the row out (while its layout waits).
    bool laidOut(const QModelIndex &index) const;
    // The next shown row in view order, found from the items, not the view.
    QModelIndex nextShown(const QModelIndex &index) const;
    // The view's layout made whole now, if it waits.
    void catchUp();
    // The rows a re-sort replaced, deleted from the event loop in batches
    // of kRetireBatch: a batch alone by one posted event (each posted event
    // lengthens the walk Qt makes for every later event it may merge); when
    // more come, every batch one a timer turn, so that a long list's old rows
    // do not hold up the GUI.
    static constexpr int kRetireBatch = 1000;
    QPointer<QObject> retired;
    QPointer<QObject> retiredPosted;
    QVector<QPointer<QObject>> retiredQueue;
    QBasicTimer retireTimer;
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
    // holds while no row changed or came or left (TreeItem::rowsEpoch), the
    // view's items and the groups stand as they were (shapeEpoch), and the
    // tree is in the same mode.
    struct ReaddPlan
    {
        QList<TreeItem *> rows;
        QVector<int> visits;
        QVector<TreeGroupItem *> groups;
        QVector<QMap<QTreeWidgetItem *, TreeItem *>::iterator> places;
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
