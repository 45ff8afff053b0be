#pragma once

#include "ostrel_devicetree_export.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

class QObject;
class QTreeWidgetItem;
class TreeItem;
class TreeWidget;

// The rows one tree holds: each by its tree-widget item, by its key, and in
// a flat list for walks over all of them. GUI thread only. What it keeps to:
// - items() maps the item of every registered row to the row; each row is
//   there once, with the item it was registered with, and its registry
//   (TreeItemPrivate::registry) is this tree exactly while it is there.
// - Registry order is the order of items(): that of the items' addresses.
// - find(key) gives the first row of that key in registry order, after any
//   change of keys (noteKeyChanged, or a key found changed unannounced).
// - rowList() is the rows of items() in registry order.
// - rowsEpoch() moves on with every row registered, handed over or gone and
//   every change a row of this tree notes (noteRowsChanged): what was worked
//   out from the rows holds while it stays the same. Other trees' rows do
//   not move it.
class OSTREL_DEVICETREE_EXPORT RowRegistry
{
public:
    using ItemMap = QMap<QTreeWidgetItem *, TreeItem *>;

    explicit RowRegistry(TreeWidget *tree) : m_tree(tree) {}

    const ItemMap &items() const { return m_items; }
    TreeItem *rowOf(QTreeWidgetItem *item) const { return m_items.value(item, nullptr); }
    bool contains(QTreeWidgetItem *item) const { return m_items.contains(item); }
    int size() const { return m_items.size(); }
    // The item a registered row was registered with; null for another row.
    QTreeWidgetItem *itemOf(const QObject *row) const;

    // Registers the row with its item; the tree that held the row forgets it,
    // and a row this item was registered with leaves.
    void add(TreeItem *row, QTreeWidgetItem *item);
    // Takes a registered row out; false when the row is not here.
    bool remove(TreeItem *row);
    // The row is being destroyed (only its QObject part may be left when
    // destroyed() arrives): it leaves, found by identity alone.
    void forget(const QObject *row);
    // A copy takes the place of the registered row of this item, with the
    // same item and key; false when that item holds no row.
    bool handOver(QTreeWidgetItem *item, TreeItem *copy);
    struct Move
    {
        QTreeWidgetItem *item;
        TreeItem *copy;
    };
    // Every move's hand-over, in one walk along the map (a re-sort hands
    // over every row: a look-up each would cost a walk down the map each).
    void handOver(QVector<Move> moves);
    // Every row leaves at once, their registries untouched (the tree goes).
    QList<TreeItem *> takeAll();

    TreeItem *find(const QString &key);
    const QVector<TreeItem *> &rowList();

    void noteRowsChanged() { ++m_rowsEpoch; }
    quint64 rowsEpoch() const { return m_rowsEpoch; }
    // Some row's key may have changed.
    void noteKeyChanged() { m_keyIndexValid = false; }

private:
    struct RowEntry
    {
        QTreeWidgetItem *item;
        QString key;
    };
    void unregister(const QObject *row);
    // False when it fell back to registering the copy anew (the map
    // changed).
    bool handOverAt(ItemMap::iterator slot, TreeItem *copy);
    void rebuildKeyIndex();

    TreeWidget *m_tree;
    ItemMap m_items;
    // Every registered row: its item and the key it had when last indexed,
    // found by the row's identity alone.
    QHash<const QObject *, RowEntry> m_entries;
    QHash<QString, TreeItem *> m_keyIndex;
    int m_keyDupes = 0;
    bool m_keyIndexValid = false;
    QVector<TreeItem *> m_rowList;
    bool m_rowListValid = true;
    quint64 m_rowsEpoch = 0;
};
