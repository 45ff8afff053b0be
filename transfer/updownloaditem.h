#pragma once

#include "ostrel_transfer_export.h"

#include "core/filetype.h"
#include "devicetree/treeitem.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class FileBrowserWidget;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class UpDownloadItemPrivate;

// One row of the up/download dialog: a file kind, whether its file goes to
// the panel (download) or comes from it (upload), the file on the PC, and
// the transfer's progress and status. Columns: kind, upload button,
// download button, file browser, progress bar, status label (the column
// widgets of the tree row).
class OSTREL_TRANSFER_EXPORT UpDownloadItem : public TreeItem
{
    Q_OBJECT

public:
    enum WorkingMode { NoMode = 0, DownloadMode = 1, UploadMode = 2 };
    Q_ENUM(WorkingMode)
    enum { StatusColumn = 5 };

    // Answers an open-file dialog: (caption, start path, filter) → the chosen path.
    using FileChooser = std::function<QString(const QString &caption, const QString &start, const QString &filter)>;

    UpDownloadItem(const FileType &fileType, bool downloadEnabled, bool uploadEnabled, const QString &filter);
    ~UpDownloadItem() override;

    QStringList headerLabels() const override;
    QString key() const override;

    WorkingMode workingMode() const;
    void setWorkingMode(WorkingMode mode);
    QString fileName() const;
    bool checkFile();
    FileType fileType() const;
    void setFileType(const FileType &fileType);
    QString filter() const;
    void setFilter(const QString &filter);
    void setSn(const QString &sn);
    QString sn() const;
    QString downloadFileName() const;
    void setDownloadFileName(const QString &name);
    QString uploadFileName() const;
    void setUploadFileName(const QString &name);
    bool isSaveOnDestroy() const;
    void setSaveOnDestroy(bool on);

    QPushButton *uploadButton() const;
    QPushButton *downloadButton() const;
    FileBrowserWidget *fileBrowser() const;
    QProgressBar *progressBar() const;
    QLabel *statusLabel() const;

    // The file choice of download mode, as the file browser's provider.
    QString chooseDownloadFile(FileBrowserWidget *browser);
    // Replaces the open-file dialog of the file choice (empty: QFileDialog).
    static void setFileChooser(const FileChooser &chooser);
    // The recipe converter library: "Tabrin" in the program folder.
    static QString recipeLibraryPath();

signals:
    void workingStateChanged(UpDownloadItem::WorkingMode mode);

public slots:
    void updateItem() override;
    void setProgress(double progress);
    void setStatusText(const QString &text);
    void updateWorkingMode();
    void updateFileName(const QString &fileName);
    void enableDownload(bool enable);
    void enableDownload() { enableDownload(true); }
    void enableUpload(bool enable);
    void enableUpload() { enableUpload(true); }

private:
    UpDownloadItemPrivate *dd() const;
    // Fits the status column, in the view, to the widest status cell, within
    // the screen's available width; narrows it again when the long text goes.
    void fitStatusColumn();
    // The widest the status text may be shown: whole when short, else as
    // wide as leaves the window on its screen.
    int statusWidthMost(const QLabel *label, const QString &text) const;
};

// Keeps the rows of one dialog consistent: a row's exclusive mode (download)
// is held by at most one row at a time.
class OSTREL_TRANSFER_EXPORT UpDownloadItemGroup : public QObject
{
    Q_OBJECT

public:
    explicit UpDownloadItemGroup(QObject *parent = nullptr);
    ~UpDownloadItemGroup() override;

    bool addItem(UpDownloadItem *item, UpDownloadItem::WorkingMode exclusiveMode);
    bool removeItem(UpDownloadItem *item);
    int count() const { return m_items.size(); }

signals:
    void itemChecked(UpDownloadItem *item, UpDownloadItem::WorkingMode checkMode);

public slots:
    void removeItem(QObject *item);
    void dealWorkingMode(UpDownloadItem::WorkingMode mode);

private:
    QHash<UpDownloadItem *, UpDownloadItem::WorkingMode> m_items;
};
