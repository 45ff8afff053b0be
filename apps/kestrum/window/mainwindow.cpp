/*
 * Builds the fixed-size main window around an embedded Kestrum dialog and handles the language
 * menu and the about box. A language action calls KestrumLanguage::apply, installs the translator
 * and then has the window, the dialog and the existing pages redo their texts. The order matters,
 * because the texts are looked up in the translator just loaded.
 */
#include "mainwindow.h"

#include "downloaddlg.h"
#include "firmaredlg.h"
#include "kestrum.h"
#include "kestrumglobals.h"
#include "pagecommon.h"
#include "servicelist.h"
#include "simulatedlg.h"
#include "uploaddlg.h"
#include "versiondlg.h"

#include "ui_aboutdialog.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QLayout>
#include <QStatusBar>
#include <QTranslator>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Kestrum"));
    // Copied once, so versionText must be set before the box is built.
    ui->label_Version->setText(versionText);
    PageCommon::keepTextReadable(ui->label_Version);
    PageCommon::keepTextReadable(ui->label_3);
    // The notice wraps: the box is as tall as its lines need at its width.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::on_pushButton_clicked()
{
    accept();
}

MainWindow::MainWindow(const QString &model, const QString &startLinkText, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setFixedSize(size());
    // Owned by this window as its child; Qt::Widget makes it part of the window instead of a
    // dialog of its own.
    auto *main = new Kestrum(this, startLinkText);
    main->setWindowFlags(Qt::Widget);
    // Assigned after construction, so Kestrum's constructor does not see this model.
    main->currentModel = model;
    main->move(4, 20);
    main->show();
    // setChecked does not emit triggered, so the slot is called by hand to load the language and
    // translate the window.
    if (currentLanguage == 0) {
        ui->action_ZH->setChecked(true);
        on_action_ZH_triggered();
    } else {
        ui->action_En->setChecked(true);
        on_action_En_triggered();
    }
    connect(main, &Kestrum::updateCurHMIModelStat, this, &MainWindow::updateCurHMIModelStatSlot);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::on_action_ZH_triggered()
{
    // The click has already toggled the action. Unticking Chinese therefore means English, and one
    // of the two entries stays ticked.
    if (ui->action_ZH->isChecked()) {
        KestrumLanguage::apply(0);
        ui->action_En->setChecked(false);
    } else {
        KestrumLanguage::apply(1);
        ui->action_En->setChecked(true);
    }
    // apply loads the file but does not install the translator; this must come before
    // retranslateAll.
    qApp->installTranslator(appTranslator);
    retranslateAll();
}

// Mirror of on_action_ZH_triggered: unticking English selects Chinese.
void MainWindow::on_action_En_triggered()
{
    if (ui->action_En->isChecked()) {
        KestrumLanguage::apply(1);
        ui->action_ZH->setChecked(false);
    } else {
        KestrumLanguage::apply(0);
        ui->action_ZH->setChecked(true);
    }
    qApp->installTranslator(appTranslator);
    retranslateAll();
}

void MainWindow::on_action_About_triggered()
{
    auto *about = new AboutDialog(this);
    about->setModal(true);
    about->exec();
    delete about;
}

void MainWindow::updateCurHMIModelStatSlot(const QString &text)
{
    ui->statusBar->showMessage(text);
}

void MainWindow::retranslateAll()
{
    emit LanChanged();
    ui->retranslateUi(this);
    Kestrum *main = Kestrum::instance();
    if (!main)
        return;
    main->retranslate();
    // Pages not created yet are null and are skipped.
    if (main->downloadDlg)
        main->downloadDlg->retranslate();
    if (main->uploadDlg)
        main->uploadDlg->retranslate();
    if (main->versionDlg)
        main->versionDlg->retranslate();
    if (main->firmareDlg)
        main->firmareDlg->retranslate();
    if (main->simulateDlg)
        main->simulateDlg->retranslate();
    if (main->serviceList) {
        main->serviceList->retranslate();
        // apply has changed the address file name, so the list must read its data again as well as
        // its labels.
        main->serviceList->reload();
    }
}
