#include "devicetree/rowregistry.h"

#include "devicetree/treeitem.h"
#include "devicetree/treeitem_p.h"
#include "devicetree/treewidget.h"

#include <algorithm>
#include <functional>

QTreeWidgetItem *RowRegistry::itemOf(const QObject *row) const
{
    const auto entry = m_entries.constFind(row);
    if (entry == m_entries.constEnd())
        return nullptr;
    return static_cast<const QObject *>(m_items.value(entry->item, nullptr)) == row ? entry->item : nullptr;
}

void RowRegistry::add(TreeItem *row, QTreeWidgetItem *item)
{
    noteRowsChanged();
    if (m_items.contains(item))
        m_rowListValid = false;
    else if (m_rowListValid)
        m_rowList.append(row);
    TreeItem *previous = m_items.value(item, nullptr);
    if (previous && previous != row) {
        m_entries.remove(previous);
        previous->d_func()->registry = nullptr;
        m_keyIndexValid = false;
    }
    // A row is held by one tree: the one it leaves forgets it.
    TreeWidget *&registry = row->d_func()->registry;
    if (registry && registry != m_tree)
        registry->removeItemFromMap(row);
    registry = m_tree;
    auto it = m_entries.find(row);
    if (it != m_entries.end() && it->item != item) {
        // Registered before with another item: that one leaves.
        if (m_items.value(it->item, nullptr) == row)
            m_items.remove(it->item);
        m_rowListValid = false;
        m_keyIndexValid = false;
    }
    const QString key = row->key();
    m_entries.insert(row, {item, key});
    m_items.insert(item, row);
    if (!m_keyIndexValid)
        return;
    auto found = m_keyIndex.find(key);
    if (found == m_keyIndex.end()) {
        m_keyIndex.insert(key, row);
    } else if (found.value() != row) {
        ++m_keyDupes;
        if (std::less<QTreeWidgetItem *>()(item, m_entries.value(found.value()).item))
            found.value() = row;
    }
}

bool RowRegistry::remove(TreeItem *row)
{
    QTreeWidgetItem *item = itemOf(row);
    if (!item)
        return false;
    m_items.remove(item);
    unregister(row);
    return true;
}

void RowRegistry::forget(const QObject *row)
{
    const auto entry = m_entries.constFind(row);
    if (entry == m_entries.constEnd())
        return;
    auto it = m_items.find(entry->item);
    if (it != m_items.end() && static_cast<QObject *>(it.value()) == row)
        m_items.erase(it);
    unregister(row);
}

bool RowRegistry::handOver(QTreeWidgetItem *item, TreeItem *copy)
{
    const auto slot = m_items.find(item);
    if (slot == m_items.end() || !slot.value())
        return false;
    handOverAt(slot, copy);
    return true;
}

void RowRegistry::handOver(QVector<Move> moves)
{
    std::sort(moves.begin(), moves.end(),
              [](const Move &a, const Move &b) { return std::less<QTreeWidgetItem *>()(a.item, b.item); });
    // Both in the order of the items' addresses: one walk finds every slot.
    // (The iterators live in this call only.)
    auto it = m_items.begin();
    for (const Move &move : qAsConst(moves)) {
        while (it != m_items.end() && std::less<QTreeWidgetItem *>()(it.key(), move.item))
            ++it;
        if (it == m_items.end() || it.key() != move.item) {
            handOver(move.item, move.copy);
            it = m_items.lowerBound(move.item);
            continue;
        }
        if (!it.value())
            continue;
        // A hand-over that falls back to registering anew changes the map:
        // the walk goes on from the item's slot found again.
        if (!handOverAt(it, move.copy))
            it = m_items.lowerBound(move.item);
    }
}

bool RowRegistry::handOverAt(ItemMap::iterator slot, TreeItem *copy)
{
    const QTreeWidgetItem *item = slot.key();
    noteRowsChanged();
    m_rowListValid = false;
    TreeItem *old = slot.value();
    auto it = m_entries.find(old);
    if (it == m_entries.end() || it->item != item || copy->d_func()->registry || it->key != copy->key()) {
        QTreeWidgetItem *at = slot.key();
        unregister(old);
        m_items.erase(slot);
        add(copy, at);
        return false;
    }
    // The copy stands where the row stood in registry order (that of the
    // items): it is first of its key exactly when the row was.
    const RowEntry entry = it.value();
    m_entries.erase(it);
    old->d_func()->registry = nullptr;
    slot.value() = copy;
    copy->d_func()->registry = m_tree;
    m_entries.insert(copy, entry);
    if (m_keyIndexValid) {
        auto found = m_keyIndex.find(entry.key);
        if (found != m_keyIndex.end() && found.value() == old)
            found.value() = copy;
    }
    return true;
}

QList<TreeItem *> RowRegistry::takeAll()
{
    const QList<TreeItem *> rows = m_items.values();
    m_items.clear();
    m_entries.clear();
    m_keyIndex.clear();
    m_keyIndexValid = false;
    m_rowList.clear();
    m_rowListValid = false;
    noteRowsChanged();
    return rows;
}

void RowRegistry::unregister(const QObject *row)
{
    noteRowsChanged();
    m_rowListValid = false;
    auto it = m_entries.find(row);
    if (it == m_entries.end())
        return;
    // Still a whole row here: the tree's own calls and the row's destructor
    // come before its QObject part goes.
    static_cast<const TreeItem *>(row)->d_func()->registry = nullptr;
    if (m_keyIndexValid) {
        auto found = m_keyIndex.find(it->key);
        if (found != m_keyIndex.end() && found.value() == row) {
            if (m_keyDupes > 0)
                m_keyIndexValid = false;
            else
                m_keyIndex.erase(found);
        }
    }
    m_entries.erase(it);
}

void RowRegistry::rebuildKeyIndex()
{
    m_keyIndex.clear();
    m_keyIndex.reserve(m_items.size());
    m_keyDupes = 0;
    for (TreeItem *row : qAsConst(m_items)) {
        if (!row)
            continue;
        const QString key = row->key();
        m_entries[row].key = key;
        if (m_keyIndex.contains(key))
            ++m_keyDupes;
        else
            m_keyIndex.insert(key, row);
    }
    m_keyIndexValid = true;
}

TreeItem *RowRegistry::find(const QString &key)
{
    if (!m_keyIndexValid)
        rebuildKeyIndex();
    TreeItem *row = m_keyIndex.value(key, nullptr);
    if (row && row->key() != key) {
        // A key that changed unannounced: index the rows again.
        rebuildKeyIndex();
        row = m_keyIndex.value(key, nullptr);
    }
    return row;
}

const QVector<TreeItem *> &RowRegistry::rowList()
{
    if (!m_rowListValid) {
        // In place: a large allocation on a keystroke can cost more than the walk.
        m_rowList.resize(0);
        m_rowList.reserve(m_items.size());
        for (TreeItem *row : qAsConst(m_items))
            m_rowList.append(row);
        m_rowListValid = true;
    }
    return m_rowList;
}
