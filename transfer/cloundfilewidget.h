#pragma once

#include "ostrel_transfer_export.h"

#include "cloud/listcloundfileoper.h"
#include "core/cloundfileinfo.h"
#include "core/filetype.h"
#include "widgets/kit/widget.h"

#include <QHash>
#include <QList>
#include <QPointer>

class FileListWidget;
class FilePathTreeWidget;
class QTableWidget;
class QTreeWidget;

// Browses the account's cloud files by kind and folder: the folder tree on
// the left, the folder's sub-folders and files on the right. Flags: bit 0
// pick mode (a double-clicked file is handed out and the window accepted),
// bit 1 uploads allowed.
class OSTREL_TRANSFER_EXPORT CloundFileWidget : public Widget
{
    Q_OBJECT

public:
    CloundFileWidget(const QList<FileType> &fileTypes, int flags = 0, const QString &title = QString(),
                     QWidget *parent = nullptr);
    ~CloundFileWidget() override;

    void requestFileInfos(const QString &typeName);
    void updateFileList();
    void addShowPath(const QString &showPath);
    QString currentPath() const;
    QString currentRootPath() const;
    QString currentFileType() const;
    QString currentCloudPath() const;
    QString showPathOfType(const QString &typeName) const;
    QString toShowPath(const QString &cloudPath) const;
    QString typeOfShowPath(const QString &showPath) const;
    QString toCloudPath(const QString &showPath) const;
    int flags() const { return m_flags; }
    void setFlags(int flags);
    QString selectedFileId() const { return m_selectedFileId; }
    CloundFileInfo selectedFile() const { return m_selectedFile; }
    QStringList loadModelPaths(const QString &filePath) const;

    FilePathTreeWidget *pathTree() const { return m_tree; }
    FileListWidget *fileList() const { return m_list; }
    QHash<QString, QList<CloundFileInfo>> pathFiles() const { return m_pathFiles; }

signals:
    void fileGot(const CloundFileInfo &info);

public slots:
    void onFileInfosUpdate(const FilesMap &files);
    void onFilePathChanged();
    void onFolderOpenRequest(const QString &name);
    void onFileDoubleClicked(const CloundFileInfo &info);

private:
    FilePathTreeWidget *m_tree = nullptr;
    FileListWidget *m_list = nullptr;
    QHash<QString, QList<CloundFileInfo>> m_pathFiles;
    QHash<QString, FileType> m_fileTypes;
    int m_flags = 0;
    QPointer<ListCloundFileOper> m_listOper;
    QString m_selectedFileId;
    CloundFileInfo m_selectedFile;
};

// A bare form for configuration files: a tree of panel models and a
// three-column file table.
class OSTREL_TRANSFER_EXPORT CloundConfigurationFileWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CloundConfigurationFileWidget(QWidget *parent = nullptr);
    ~CloundConfigurationFileWidget() override;

    QTreeWidget *modelTree() const { return m_tree; }
    QTableWidget *fileTable() const { return m_table; }

private:
    QTreeWidget *m_tree = nullptr;
    QTableWidget *m_table = nullptr;
};
