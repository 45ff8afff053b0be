/*
 * Declares the upload page and the password prompt it opens when its worker thread asks for one.
 * The page owns its form, the thread and the embedded link page, so the pointers handed out by the
 * accessors are valid only while the page lives. Most slots take the thread's signals or button
 * clicks, while enableOthers is passed on from the thread to outside listeners.
 */
#pragma once

#include "transferpages.h"

#include <QDialog>

#include <array>

namespace Ui {
class UploadDlg;
class PasswordDlg;
}
class LinkDlg;
class UploadThread;
class QAbstractButton;

// The panel password prompt of an upload.
class PasswordDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordDlg(QWidget *parent = nullptr);
    ~PasswordDlg() override;

    // Both expected passwords are set before the prompt runs and must already be in the panel's
    // form, since only the typed text is converted.
    void setFirstPassword(const QString &password);
    void setSecondPassword(const QString &password);
    // The typed password in the form the panel compares.
    static QString toPanelForm(int firmwareNumber, const QString &typed);
    // Compares in time independent of where the texts differ.
    static bool sameText(const QString &a, const QString &b);
    QString firstPassword() const { return m_first; }
    Ui::PasswordDlg *form() const { return ui; }

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    Ui::PasswordDlg *ui;
    QString m_first;
    QString m_second;
};

// The upload page: history data, project, recipe or history alarms from the panel.
class UploadDlg : public QDialog, public UploadAnswers
{
    Q_OBJECT
public:
    explicit UploadDlg(QWidget *parent = nullptr);
    ~UploadDlg() override;

    void resetSelection();
    void retranslate();
    Ui::UploadDlg *form() const { return ui; }
    LinkDlg *link() const { return linkDlg; }
    UploadThread *thread() const { return uploadThread; }

    // True while the message of that progress step is still to be shown.
    std::array<bool, 6> stepShown{};
    // 0 history data, 1 project, 2 recipe, 3 history alarms; -1 while none is chosen.
    int uploadKind = -1;
    QString targetPath;

signals:
    void sendType(int type);
    void enableOthers(int kind, bool enabled);

public slots:
    void setInfo(const QString &text, bool ok);
    void setInfo(const QString &text);
    void setError(int code);
    void setProgress(int percent, bool show);
    void setRestart();
    void fillPassword(const QString &first, const QString &second);
    void setLineEditAndButtons(QAbstractButton *button);
    void resetMsg();
    void on_btnExit_clicked();
    void on_btnStart_clicked();
    void on_btnHisData_2_clicked();
    void on_btnModule_2_clicked();
    void on_btnFormula_2_clicked();
    void on_btnHisAlarm_2_clicked();

private:
    void browse(int kind);

    Ui::UploadDlg *ui;
    UploadThread *uploadThread;
    LinkDlg *linkDlg;
};
