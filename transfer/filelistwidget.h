#pragma once

#include "ostrel_transfer_export.h"

#include "cloud/businessoperatorset.h"
#include "core/cloundfileinfo.h"

#include <QHash>
#include <QTreeWidget>

// The file list of the cloud file browser: one row per sub-folder and file
// of the folder shown, the record behind each file row, and uploads of local
// files into that folder.
class OSTREL_TRANSFER_EXPORT FileListWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FileListWidget(QWidget *parent = nullptr);
    ~FileListWidget() override;

    QString cloudPath() const { return m_cloudPath; }
    void setCloudPath(const QString &path) { m_cloudPath = path; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    bool isUploadEnabled() const { return m_enableUpload; }
    void setEnableUpload(bool enable) { m_enableUpload = enable; }
    bool isUploading() const;

    void clearFiles();
    QTreeWidgetItem *addFolder(const QString &name);
    QTreeWidgetItem *addCloundFile(const CloundFileInfo &info);
    QTreeWidgetItem *addLocalFile(const QString &localFile, bool upload);
    // The record of a file row; false for a folder row.
    bool fileInfo(QTreeWidgetItem *item, CloundFileInfo *info) const;

    // "1.00 KB": two decimals, divided by 1024 while above 1024.
    static QString sizeText(qint64 bytes);

signals:
    void folderOpenRequest(const QString &name);
    void fileDoubleClicked(const CloundFileInfo &info);

public slots:
    void onUploadFile();
    void onItemDoubleClicked(QTreeWidgetItem *item, int column);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString m_cloudPath;
    QString m_filter;
    BusinessOperatorSet m_uploads;
    QHash<QTreeWidgetItem *, CloundFileInfo> m_fileItems;
    bool m_enableUpload = true;
};
