/*
 * Declares the firmware page, which owns the thread that does the update and shows what it
 * reports. Its restart answer is kept in a state that the slots update.
 */
#pragma once

#include "transferpages.h"

#include <QDialog>

namespace Ui {
class FirmareDlg;
}
class FirmareThread;
class LinkDlg;

// The firmware page.
class FirmareDlg : public QDialog, public FirmwareAnswers
{
    Q_OBJECT
public:
    explicit FirmareDlg(QWidget *parent = nullptr);
    ~FirmareDlg() override;
    void retranslate();
    Ui::FirmareDlg *form() const { return ui; }
    LinkDlg *link() const { return linkDlg; }
    FirmareThread *thread() const { return firmareThread; }

signals:
    void sendType(int type);
    void enableOthers(int kind, bool enabled);

public slots:
    void setInfo(const QString &text, bool ok);
    void setInfo(const QString &text);
    void setError(int code);
    void setProgress(int value, bool running);
    void setRestart();
    void resetMsg();
    void on_btnBrowse_clicked();
    void on_btnStart_clicked();
    void on_btnExit_clicked();

private:
    Ui::FirmareDlg *ui;
    // Created without a parent; the destructor finishes it and then deletes it.
    FirmareThread *firmareThread;
    LinkDlg *linkDlg;
};
