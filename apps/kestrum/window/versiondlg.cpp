/*
 * Queries the panel's model and versions on a worker thread and shows them in four fields. The
 * version button hands the settings of the embedded link page to the thread and starts it; the
 * answers return as signals that fill the fields or open a message box.
 */
#include "versiondlg.h"

#include "kestrum.h"
#include "linkdlg.h"
#include "pagecommon.h"
#include "versionthread.h"

#include "ui_versiondlg.h"

#include <QMessageBox>

VersionDlg::VersionDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::VersionDlg)
{
    ui->setupUi(this);
    // The values are shown in disabled fields, in the colours of text.
    for (QLineEdit *value : {ui->lineEditBootLoader, ui->lineEditSystem, ui->lineEditGUI, ui->lineEditHMIModel})
        PageCommon::keepTextReadable(value);
    linkDlg = new LinkDlg(this);
    linkDlg->setWindowFlags(Qt::Widget);
    linkDlg->move(0, 0);
    // Connected before readLinkFile, whose callback emits sendType.
    connect(this, &VersionDlg::sendType, linkDlg, &LinkDlg::setType);
    Kestrum *main = Kestrum::instance();
    if (!main || main->startLinkText.isEmpty())
        linkDlg->readLinkFile([this](int type) { emit sendType(type); });
    versionThread = new VersionThread;
    connect(versionThread, QOverload<const QString &>::of(&VLThread::sendMessage), this, &VersionDlg::showMsg);
    connect(versionThread, &VersionThread::sendVersionMismatch, this, &VersionDlg::getTermInfo);
    connect(versionThread, &VersionThread::sendVerInfo, this, &VersionDlg::showVerInfo);
    connect(versionThread, &VersionThread::enableOthers, this, &VersionDlg::enableOthers);
}

VersionDlg::~VersionDlg()
{
    // The thread has to be finished before it is deleted, as Qt forbids destroying a running
    // QThread.
    PageCommon::finishThread(versionThread);
    delete versionThread;
    delete linkDlg;
    delete ui;
}

void VersionDlg::retranslate()
{
    // The shown values are kept across retranslateUi and put back by position, so the order here
    // must match the indexes below.
    QStringList texts{ui->lineEditBootLoader->text(), ui->lineEditSystem->text(), ui->lineEditGUI->text(),
                      ui->lineEditHMIModel->text()};
    ui->retranslateUi(this);
    ui->lineEditBootLoader->setText(texts.at(0));
    ui->lineEditSystem->setText(texts.at(1));
    ui->lineEditGUI->setText(texts.at(2));
    ui->lineEditHMIModel->setText(texts.at(3));
    linkDlg->retranslate();
}

void VersionDlg::showMsg(const QString &text)
{
    QMessageBox box(this);
    // Message text is shown literally, even if it contains something that looks like markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

void VersionDlg::showVerInfo(const QString &model, const QString &system, const QString &gui, const QString &boot)
{
    ui->lineEditHMIModel->setText(model);
    ui->lineEditSystem->setText(system);
    ui->lineEditGUI->setText(gui);
    ui->lineEditBootLoader->setText(boot);
}

void VersionDlg::getTermInfo()
{
    QMessageBox::information(this, tr("错误"), tr("固件版本不支持"));
}

void VersionDlg::on_btnExit_clicked()
{
    PageCommon::stopThread(versionThread);
    PageCommon::leaveProgram(this);
}

void VersionDlg::on_btnVersion_clicked()
{
    // A click during a query is ignored; otherwise applyLink would change the link under the
    // running thread.
    if (versionThread->isRunning())
        return;
    linkDlg->on_btnSet_clicked();
    PageCommon::applyLink(linkDlg, versionThread);
    versionThread->start();
}
