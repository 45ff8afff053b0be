#pragma once

#include "ostrel_transfer_export.h"

#include <QHash>
#include <QStringList>
#include <QTreeWidget>

// The folder tree of the cloud file browser: rows addressed by
// "/"-separated paths, one segment per row, with a map from path to row.
class OSTREL_TRANSFER_EXPORT FilePathTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FilePathTreeWidget(QWidget *parent = nullptr);
    ~FilePathTreeWidget() override;

    // Adds the missing rows of the path; the path's row, or null when it is recorded already.
    QTreeWidgetItem *addItem(const QString &path);
    QList<QTreeWidgetItem *> addItems(const QStringList &paths);
    bool removeItem(const QString &path, bool deleteItem);
    void setItems(const QStringList &paths);
    QTreeWidgetItem *getPathItem(const QString &path) const;
    QString getItemPath(QTreeWidgetItem *item) const;
    QStringList getChildrenPath(QTreeWidgetItem *item) const;
    QStringList getChildrenFullPath(QTreeWidgetItem *item) const;
    QStringList recordedPaths() const { return m_pathItems.keys(); }

public slots:
    void onAddFolder();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QHash<QString, QTreeWidgetItem *> m_pathItems;
};
