#pragma once

#include "ostrel_widgets_export.h"

#include <QWidget>

#include <functional>

namespace Ui {
class FileBrowserWidget;
}

// A file or folder name field with a browse button. The button opens a file
// dialog by browse mode and writes the chosen path into the field; every
// text change is re-emitted as fileNameChanged().
class OSTREL_WIDGETS_EXPORT FileBrowserWidget : public QWidget
{
    Q_OBJECT

public:
    enum BrowseMode { OpenFile = 0, SaveFile = 1, ChooseFolder = 2 };

    // Replaces the dialog of one mode: returns the chosen path, empty for none.
    using PathProvider = std::function<QString(FileBrowserWidget *)>;

    explicit FileBrowserWidget(QWidget *parent = nullptr);
    ~FileBrowserWidget() override;

    void setBrowseMode(int mode);
    int browseMode() const;
    void setFilter(const QString &filter);
    QString filter() const;
    void setSaveHint(const QString &serialNumber);
    QString saveHint() const;
    QString fileName() const;
    void setFileName(const QString &fileName);
    void setEditFocus();

    void setOpenPathProvider(PathProvider provider);
    void setSavePathProvider(PathProvider provider);
    void setFolderPathProvider(PathProvider provider);

    // The filter of the save dialog for the stored filter and serial number.
    QString saveFilter() const;

signals:
    void fileNameChanged(const QString &fileName);

private slots:
    void on_pushButtonBrowse_clicked();

private:
    QString m_serialNumber;
    int m_mode = OpenFile;
    QString m_filter;
    PathProvider m_providers[3];
    Ui::FileBrowserWidget *ui;
};
