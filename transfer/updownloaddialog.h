#pragma once

#include "ostrel_transfer_export.h"

#include "widgets/kit/widget.h"

#include <QList>
#include <QPointer>
#include <QString>

class FileProcessOperator;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TreeWidget;
class UpDownloadItem;
class UpDownloadItemGroup;

// The window in which files move between the PC and one panel through the
// cloud's file tasks: one row per file kind, one operator per chosen row;
// also the tunnel channel to the panel's transfer port and the local export
// of a VL history database.
class OSTREL_TRANSFER_EXPORT UpDownloadDialog : public Widget
{
    Q_OBJECT

public:
    explicit UpDownloadDialog(const QString &serialNumber, QWidget *parent = nullptr);
    ~UpDownloadDialog() override;

    // As both openers do it: top-level strategy 1, the title tag "(<sn>)",
    // shown with delete-on-close and restored geometry, an open twin kept.
    // The shown dialog, or null when a twin was brought forward instead.
    static UpDownloadDialog *open(const QString &serialNumber);

    QString serialNumber() const { return m_sn; }
    // The rows in the order they were made (the tree owns them).
    QList<UpDownloadItem *> items() const;
    TreeWidget *treeWidget() const { return m_tree; }
    QString hisDbPath() const { return m_hisDbPath; }
    int runningTaskCount() const;

    // Writes the CSV files of the history database at hisDbPath() for the
    // range of the two date-time edits; false when it cannot be done
    // (exportError() says why).
    bool saveVLHisdatatocsv();
    QString exportError() const { return m_exportError; }

signals:
    void started();
    void allHandled();

public slots:
    void start();
    void handleTask(FileProcessOperator *op);
    void on_radioButton_byTime_clicked();
    void on_pushButton_openfile_clicked();
    void on_pushButton_export_clicked();
    void on_pushButton_tunnel_clicked();

private:
    void buildForm();

    QString m_sn;
    QList<QPointer<FileProcessOperator>> m_tasks;
    QString m_hisDbPath;
    QString m_exportError;
    QList<QPointer<UpDownloadItem>> m_items;
    UpDownloadItemGroup *m_group = nullptr;

    TreeWidget *m_tree = nullptr;
    QRadioButton *m_byTime = nullptr;
    QPushButton *m_tunnel = nullptr;
    QWidget *m_exportWidget = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_openFile = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_startButton = nullptr;
};
