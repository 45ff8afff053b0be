/*
 * Declares the download page and the hint it shows for CSV recipes. The page keeps the user's
 * choices and the answers to the thread's questions in public fields, while the thread's signals
 * drive its slots.
 */
#pragma once

#include "transferpages.h"

#include <QDialog>
#include <QString>

#include <array>

namespace Ui {
class DownloadDlg;
}
class DownloadThread;
class LinkDlg;
class QCheckBox;
class QLabel;

// Hint shown once a recipe CSV is chosen.
class RecipeHintDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecipeHintDialog(QWidget *parent = nullptr);
    void setHintText(const QString &text);
    static bool dontShowAgain();
    static void resetDontShowAgain();

public slots:
    void on_checkBox_clicked(bool checked);

private:
    QLabel *m_label;
    QCheckBox *m_checkBox;
};

// The download page: project, recipe and start screen to the panel.
class DownloadDlg : public QDialog, public DownloadAnswers
{
    Q_OBJECT
public:
    explicit DownloadDlg(QWidget *parent = nullptr);
    ~DownloadDlg() override;

    bool modelHasQZ() const;
    bool convertSplashPicture();
    void retranslate();

    Ui::DownloadDlg *form() const { return ui; }
    LinkDlg *link() const { return linkDlg; }
    DownloadThread *thread() const { return downloadThread; }

    // -1 while there is no answer, 1 to update the firmware, 2 to go on without.
    int updateChoice = -1;
    QString prj60FilePath;
    bool projectChosen = false;
    bool recipeChosen = false;
    bool splashChosen = false;
    QString projectFilePath;
    QString recipeFilePath;
    // Path of the converted picture, set by convertSplashPicture(); the picked file stands only in
    // the form's field.
    QString splashFilePath;
    // True means the stage text is still to be shown; setProgress() clears the entry once it has
    // printed it.
    std::array<bool, 6> stepShown{};
    int progressType = 0;

signals:
    void sendType(int type);
    // Passed on from the thread; Kestrum locks or frees its other page buttons by the kind.
    void enableOthers(int kind, bool enabled);

public slots:
    void setInfo(const QString &text, bool ok);
    void setInfo(const QString &text);
    void setError(int code);
    void setProgress(int value, bool running);
    void setRestart();
    void setUpdateInfo();
    void choose60PrjFile();
    void getHMIModel(const QString &model);
    void getWidthAndHeight();
    void getTermInfo();
    void resetMsg();
    void setProgressType(int type);
    void on_btnStart_clicked();
    void on_btnExit_clicked();
    void on_checkBoxModule_clicked(bool checked);
    void on_checkBoxRecipe_clicked(bool checked);
    void on_checkBoxSplash_clicked(bool checked);
    void on_btnModule_clicked();
    void on_btnRecipe_clicked();
    void on_btnSplash_clicked();

private:
    void setSizeFieldsVisible(bool visible);

    Ui::DownloadDlg *ui;
    // Has no parent, so the destructor must finish and delete it.
    DownloadThread *downloadThread;
    LinkDlg *linkDlg;
};
