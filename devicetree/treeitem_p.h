#pragma once

#include "ostrel_devicetree_export.h"

#include "devicetree/deferreddeleter.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTreeWidgetItem>
#include <QVarLengthArray>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TreeItem;
struct PlacedWidget;
class TreeWidget;

// The tree-widget item a row makes: a plain item of the default type that
// can be put in an order given by rank (a re-sort moves items this way, so
// their column widgets stay).
class OSTREL_DEVICETREE_EXPORT TreeRowItem : public QTreeWidgetItem
{
public:
    // The item type of a row's item: told apart from other items without a
    // cast of the run-time type.
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    TreeRowItem() : QTreeWidgetItem(Type) {}
    static TreeRowItem *of(QTreeWidgetItem *item)
    {
        return item && item->type() == Type ? static_cast<TreeRowItem *>(item) : nullptr;
    }
    bool operator<(const QTreeWidgetItem &other) const override;
    // The row that owns the item: the tree's focus changes find it here.
    TreeItem *row = nullptr;
    int rank = 0;
    // The view's widget of the first column and its entry among the placed
    // widgets, as a tree's placement last found them; they hold while the
    // widget lives and the tree's cellEpoch is the same.
    QPointer<QWidget> cellWidget;
    PlacedWidget *cellEntry = nullptr;
    quint64 cellEpoch = 0;
    // Set while a tree puts its items in the order of their ranks (RankOrder):
    // two such items compare by rank, any others as plain items (a sort by a
    // column's text).
    bool ranked = false;
};

// While it lives, the children of one item compare by their ranks: sort()
// puts them in that order (the view's sort keeps their column widgets).
class OSTREL_DEVICETREE_EXPORT RankOrder
{
public:
    explicit RankOrder(QTreeWidgetItem *parent);
    ~RankOrder();
    RankOrder(const RankOrder &) = delete;
    RankOrder &operator=(const RankOrder &) = delete;
    void sort();

private:
    void mark(bool ranked);
    QTreeWidgetItem *m_parent;
};

// Deletes a row widget that its row or its view let go, from the event loop
// and a batch at a time (kRetiredWidgetsPerTurn a turn, see DeferredDeleter):
// a long list's widgets, deleted in one go, would hold up the GUI. The widget
// is hidden meanwhile.
OSTREL_DEVICETREE_EXPORT void retireRowWidget(QWidget *widget);
constexpr int kRetiredWidgetsPerTurn = DeferredDeleter::kBudget / DeferredDeleter::kWidgetCost;

// The widgets of a row's columns in column order, as a map from column to
// widget. Rows have one widget or none: it is held in place, where a map
// would make two allocations a row.
class OSTREL_DEVICETREE_EXPORT ColumnWidgets
{
public:
    struct Entry
    {
        int column;
        QPointer<QWidget> widget;
    };
    class const_iterator
    {
    public:
        explicit const_iterator(const Entry *entry) : m_entry(entry) {}
        int key() const { return m_entry->column; }
        const QPointer<QWidget> &value() const { return m_entry->widget; }
        const QPointer<QWidget> &operator*() const { return m_entry->widget; }
        const_iterator &operator++()
        {
            ++m_entry;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_entry == other.m_entry; }
        bool operator!=(const const_iterator &other) const { return m_entry != other.m_entry; }

    private:
        const Entry *m_entry;
    };

    const_iterator begin() const { return const_iterator(m_entries.constData()); }
    const_iterator end() const { return const_iterator(m_entries.constData() + m_entries.size()); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }
    bool contains(int column) const { return find(column) >= 0; }
    // The column's widget; null when there is none.
    QPointer<QWidget> value(int column) const
    {
        const int i = find(column);
        return i >= 0 ? m_entries.at(i).widget : QPointer<QWidget>();
    }
    // Sets the column's widget, replacing the one it had.
    void insert(int column, QWidget *widget)
    {
        int i = 0;
        while (i < m_entries.size() && m_entries.at(i).column < column)
            ++i;
        if (i < m_entries.size() && m_entries.at(i).column == column)
            m_entries[i].widget = widget;
        else
            m_entries.insert(i, Entry{column, widget});
    }

private:
    int find(int column) const
    {
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries.at(i).column == column)
                return i;
        return -1;
    }

    QVarLengthArray<Entry, 1> m_entries;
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
    ColumnWidgets widgets;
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
    // The tree that holds the row in its maps; it is told when the row goes.
    TreeWidget *registry = nullptr;
    qint32 rowId = 0;
    qint32 itemId = 0;
};
