/*
 * Keeps the tree's rows and a map from full path to row in step, so a row is found by its path
 * directly and a path by searching the map for the row. Rows come and go through addItem and
 * removeItem, on which the bulk methods build; a row added or deleted past them would leave the
 * map wrong. New folders are created below the current row.
 */
#include "transfer/filepathtreewidget.h"

#include "widgets/kit/inputdialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QMenu>

FilePathTreeWidget::FilePathTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    clear();
    auto *action = new QAction(tr("新建文件夹"), this);
    addAction(action);
    connect(action, &QAction::triggered, this, &FilePathTreeWidget::onAddFolder);
}

FilePathTreeWidget::~FilePathTreeWidget() = default;

// "A/B/C" is walked as "A", "A/B" and "A/B/C". Segments already in the map are only stepped into,
// so if "A/B" exists, a single row is added below it.
QTreeWidgetItem *FilePathTreeWidget::addItem(const QString &path)
{
    if (m_pathItems.contains(path)) {
        qWarning() << "SerialTreeWidget::addItem: Path already exist" << path;
        return nullptr;
    }
    QString accumulated;
    QTreeWidgetItem *parent = nullptr;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (!accumulated.isEmpty())
            accumulated += QLatin1Char('/');
        accumulated += part;
        if (QTreeWidgetItem *existing = m_pathItems.value(accumulated, nullptr)) {
            parent = existing;
            continue;
        }
        auto *item = new QTreeWidgetItem(QStringList{part});
        if (parent)
            parent->addChild(item);
        else
            addTopLevelItem(item);
        m_pathItems.insert(accumulated, item);
        parent = item;
    }
    return parent;
}

// The result lines up with the paths given, with null for each one recorded already. Painting is
// held back until all rows are in.
QList<QTreeWidgetItem *> FilePathTreeWidget::addItems(const QStringList &paths)
{
    setUpdatesEnabled(false);
    QList<QTreeWidgetItem *> items;
    for (const QString &path : paths)
        items << addItem(path);
    setUpdatesEnabled(true);
    return items;
}

// Takes the row and its recorded descendants out of both tree and map. With deleteItem false the
// rows are detached one by one, losing their nesting, and the caller has to delete them.
bool FilePathTreeWidget::removeItem(const QString &path, bool deleteItem)
{
    QTreeWidgetItem *item = m_pathItems.value(path, nullptr);
    if (!m_pathItems.contains(path))
        return false;
    if (item) {
        // The children are collected first because each recursive call detaches one, which would
        // shift the indexes of this loop.
        QList<QTreeWidgetItem *> children;
        for (int i = 0; i < item->childCount(); ++i) {
            if (QTreeWidgetItem *child = item->child(i))
                children << child;
        }
        // Child paths are rebuilt from the text in column 0, so that text has to stay equal to the
        // path segment.
        for (QTreeWidgetItem *child : qAsConst(children))
            removeItem(path + QLatin1Char('/') + child->text(0), deleteItem);
        if (QTreeWidgetItem *parent = item->parent())
            parent->removeChild(item);
        else
            takeTopLevelItem(indexOfTopLevelItem(item));
        if (deleteItem)
            delete item;
    }
    m_pathItems.remove(path);
    return true;
}

// Parents must be listed to keep their rows. With "A" and "A/B" recorded and only "A/B" given, "A"
// is removed along with its child and both are built anew, so earlier row pointers become invalid.
void FilePathTreeWidget::setItems(const QStringList &paths)
{
    setUpdatesEnabled(false);
    // A copy of the keys, since removeItem changes the map. Descendants already removed with their
    // parent just make it return false.
    const QStringList recorded = m_pathItems.keys();
    for (const QString &path : recorded) {
        if (!paths.contains(path))
            removeItem(path, true);
    }
    for (const QString &path : paths) {
        if (!m_pathItems.contains(path))
            addItem(path);
    }
    setUpdatesEnabled(true);
}

QTreeWidgetItem *FilePathTreeWidget::getPathItem(const QString &path) const
{
    return m_pathItems.value(path, nullptr);
}

QString FilePathTreeWidget::getItemPath(QTreeWidgetItem *item) const
{
    if (!item)
        return QString();
    for (auto it = m_pathItems.constBegin(); it != m_pathItems.constEnd(); ++it) {
        if (it.value() == item)
            return it.key();
    }
    return QString();
}

// Gives the names of the direct children, not their paths; getChildrenFullPath puts the parent's
// path in front.
QStringList FilePathTreeWidget::getChildrenPath(QTreeWidgetItem *item) const
{
    QStringList names;
    if (!item)
        return names;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        if (!child) {
            qWarning() << "SerialTreeWidget::getChildrenPath: Find a empty child" << i;
            continue;
        }
        names << child->data(0, Qt::DisplayRole).toString();
    }
    return names;
}

QStringList FilePathTreeWidget::getChildrenFullPath(QTreeWidgetItem *item) const
{
    const QString path = getItemPath(item);
    QStringList full;
    for (const QString &name : getChildrenPath(item))
        full << path + QLatin1Char('/') + name;
    return full;
}

void FilePathTreeWidget::onAddFolder()
{
    const QString name = InputDialog::getText(this, tr("新建文件夹"), tr("请输入文件名"), QLineEdit::Normal, QString());
    if (name.isEmpty())
        return;
    addItem(getItemPath(currentItem()) + QLatin1Char('/') + name);
}

void FilePathTreeWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->pos());
    if (!item)
        return;
    // onAddFolder works on the current row, so the clicked one has to become current before the
    // menu opens.
    setCurrentItem(item);
    QMenu menu(this);
    menu.addActions(actions());
    menu.exec(viewport()->mapToGlobal(event->pos()));
}
