/*
 * Declares the dialog that starts a version query on a worker thread and shows the answer. It owns
 * the thread and the link page, so pointers from thread() and link() end with it, and it passes
 * the thread's enableOthers on to outside listeners.
 */
#pragma once

#include <QDialog>

namespace Ui {
class VersionDlg;
}
class LinkDlg;
class VersionThread;

// The version page: the panel's model and version texts.
class VersionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit VersionDlg(QWidget *parent = nullptr);
    ~VersionDlg() override;
    void retranslate();
    Ui::VersionDlg *form() const { return ui; }
    LinkDlg *link() const { return linkDlg; }
    VersionThread *thread() const { return versionThread; }

signals:
    void sendType(int type);
    void enableOthers(int kind, bool enabled);

public slots:
    void showMsg(const QString &text);
    void showVerInfo(const QString &model, const QString &system, const QString &gui, const QString &boot);
    void getTermInfo();
    void on_btnExit_clicked();
    void on_btnVersion_clicked();

private:
    Ui::VersionDlg *ui;
    VersionThread *versionThread;
    LinkDlg *linkDlg;
};
