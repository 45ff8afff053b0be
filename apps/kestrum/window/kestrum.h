/*
 * Declares the dialog that holds the function pages and the state they share: the current model,
 * the firmware number and the link given at the start. Other classes reach it through instance(),
 * test the result for null and then use its setters and public members. The address file name is
 * static, so the language code can set it before a dialog exists.
 */
#pragma once

#include "addressconfig.h"
#include "transferpages.h"

#include <QDialog>

namespace Ui {
class Kestrum;
}
class DownloadDlg;
class UploadDlg;
class SimulateDlg;
class VersionDlg;
class ServiceList;
class FirmareDlg;
class QPushButton;

// The main dialog: six function buttons and the page of the chosen function.
class Kestrum : public QDialog, public KestrumModelRule
{
    Q_OBJECT
public:
    Kestrum(QWidget *parent, const QString &startLinkText);
    ~Kestrum() override;

    // The main dialog of the process (currentKestrum), or null.
    static Kestrum *instance();

    void showCurrentModel(const QString &model);
    void setFirmwareNumber(int number) { firmwareNumber = number; }
    QString startLinkField(int index, int *count) const;
    QString startLinkType() const;
    QString startLinkAddress() const;
    QString startLinkPort() const;
    // The model is passed by non-const reference, so the check can change the caller's string.
    bool checkModelVariant(QString &model) override;
    QStringList addressHeaderLabels() const;
    void loadAddressConfig(const QString &fileName, QList<ServiceRecord> &services);
    static void setAddressConfigFile(const QString &name);
    static QString addressConfigFile();

    void retranslate();
    Ui::Kestrum *form() const { return ui; }

    // The page pointers start as null; MainWindow::retranslateAll tests them one by one before it
    // uses them.
    DownloadDlg *downloadDlg = nullptr;
    UploadDlg *uploadDlg = nullptr;
    SimulateDlg *simulateDlg = nullptr;
    VersionDlg *versionDlg = nullptr;
    ServiceList *serviceList = nullptr;
    FirmareDlg *firmareDlg = nullptr;
    QString currentModel;
    QString startLinkText;
    qint32 firmwareNumber = 0;

signals:
    void updateCurHMIModelStat(const QString &text);

public slots:
    void enabledOthers(int kind, bool enable);
    void on_btnDownload_clicked();
    void on_btnUpload_clicked();
    void on_btnSimulate_clicked();
    void on_btnVersion_clicked();
    void on_btnAddress_clicked();
    void on_btnFirmware_clicked();

private:
    void highlight(QPushButton *pressed);
    void placePage(QDialog *page);
    void showOnly(QDialog *page);

    Ui::Kestrum *ui;
    // Shared by the whole process: KestrumLanguage::apply sets the name on a language switch.
    static QString s_addressConfigFile;
};
