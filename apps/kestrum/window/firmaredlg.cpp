/*
 * Updates the panel's firmware from a file the user picks. The start button hands the path and the
 * link settings to the firmware thread, whose signals move the bar, print results and ask for the
 * restart. While the thread runs, the exit button stops the transfer instead of leaving the
 * program. The restart question is the one point where the thread waits for the user.
 */
#include "firmaredlg.h"

#include "kestrum.h"
#include "linkdlg.h"
#include "pagecommon.h"
#include "versionthread.h"

#include "widgets/kit/filedialogs.h"

#include "ui_firmaredlg.h"


FirmareDlg::FirmareDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::FirmareDlg)
{
    ui->setupUi(this);
    linkDlg = new LinkDlg(this);
    linkDlg->setWindowFlags(Qt::Widget);
    linkDlg->move(0, 0);
    connect(this, &FirmareDlg::sendType, linkDlg, &LinkDlg::setType);
    Kestrum *main = Kestrum::instance();
    // A link text given at program start takes precedence over the stored link. The connection
    // above must be in place before the callback can emit sendType.
    if (!main || main->startLinkText.isEmpty())
        linkDlg->readLinkFile([this](int type) { emit sendType(type); });
    ui->progressBar->setValue(0);
    ui->progressBar->hide();
    ui->textEdit->hide();
    firmareThread = new FirmareThread;
    // Blocking, so the thread waits until the restart message is closed; it must not be emitted
    // from the dialog's own thread. The connections below use the default type, which queues
    // signals emitted from the worker thread.
    connect(firmareThread, &VLThread::sendRestart, this, &FirmareDlg::setRestart, Qt::BlockingQueuedConnection);
    connect(firmareThread, &VLThread::sendError, this, &FirmareDlg::setError);
    connect(firmareThread, &VLThread::sendFileSize, this, &FirmareDlg::setProgress);
    connect(firmareThread, &FirmareThread::enableOthers, this, &FirmareDlg::enableOthers);
    connect(firmareThread, &VLThread::resetTips, this, &FirmareDlg::resetMsg);
    // -1 before any restart question, 0 while the message is open, 1 once it is closed.
    restartState = -1;
    currentFirmareDlg = this;
}

FirmareDlg::~FirmareDlg()
{
    // Order matters: destroying a QThread that still runs aborts the program.
    PageCommon::finishThread(firmareThread);
    delete firmareThread;
    delete linkDlg;
    delete ui;
    if (currentFirmareDlg == this)
        currentFirmareDlg = nullptr;
}

void FirmareDlg::retranslate()
{
    const QString file = ui->lineEdit->text();
    const bool running = firmareThread->isRunning();
    ui->retranslateUi(this);
    ui->lineEdit->setText(file);
    // retranslateUi() puts the form's own label back, which would be wrong during a transfer, when
    // this button stops it.
    if (running)
        ui->btnExit->setText(tr("停止下载"));
    linkDlg->retranslate();
}

void FirmareDlg::setInfo(const QString &text, bool ok)
{
    PageCommon::setInfo(ui->textEdit, text, ok);
}

void FirmareDlg::setInfo(const QString &text)
{
    setInfo(text, true);
}

// Shows the text for a result code; codes without a case are ignored. Only -1 (no connection) and
// 2 (file not opened) also stop the thread. The numbers are not a full match for the download
// page: 7 means stopped here, but a wrong password there.
void FirmareDlg::setError(int code)
{
    switch (code) {
    case -1:
        setInfo(tr("连接触摸屏失败，版本不匹配或USB驱动失效!"), false);
        PageCommon::stopThread(firmareThread);
        break;
    case 0: setInfo(tr("更新成功！"), true); break;
    case 2:
        setInfo(tr("文件打开失败!"), false);
        PageCommon::stopThread(firmareThread);
        break;
    case 7: setInfo(tr("已终止"), true); break;
    case 8: setInfo(tr("已取消"), true); break;
    default: break;
    }
}

void FirmareDlg::setProgress(int value, bool running)
{
    ui->progressBar->setValue(value);
    // Without the running flag only the bar moves. With it, the start button is locked until the
    // value is exactly 100.
    if (!running)
        return;
    ui->btnStart->setEnabled(value == 100);
    ui->btnExit->setText(value == 100 ? tr("退出") : tr("停止下载"));
}

void FirmareDlg::setRestart()
{
    restartState = 0;
    PageCommon::information(this, tr("提示"), tr("已完成，点确定重新启动HMI"), tr("确定"));
    restartState = 1;
}

void FirmareDlg::resetMsg()
{
    ui->textEdit->clear();
}

void FirmareDlg::on_btnBrowse_clicked()
{
    ui->progressBar->setValue(0);
    ui->progressBar->hide();
    ui->textEdit->hide();
    const QString path = FileDialogs::openFileName(this, tr("选择固件"), QStringLiteral("/Simulator"));
    // An empty result leaves the path chosen earlier in place.
    if (!path.isEmpty())
        ui->lineEdit->setText(path);
}

void FirmareDlg::on_btnStart_clicked()
{
    if (firmareThread->isRunning())
        return;
    linkDlg->on_btnSet_clicked();
    ui->progressBar->setValue(0);
    ui->progressBar->show();
    ui->textEdit->show();
    // Without a file the thread is not started; code 8 prints the cancelled text.
    if (ui->lineEdit->text().isEmpty()) {
        setError(8);
        return;
    }
    // Path and link are set while the thread is idle, as the check at the top ensures, and before
    // start() lets it run.
    firmareThread->m_firmwarePath = ui->lineEdit->text();
    PageCommon::applyLink(linkDlg, firmareThread);
    firmareThread->start();
}

void FirmareDlg::on_btnExit_clicked()
{
    if (firmareThread->isRunning()) {
        if (PageCommon::askYesNo(nullptr, tr("警告"), tr("中断传输会造成数据错误，是否关闭？"), tr("是"), tr("否"))) {
            setError(7);
            PageCommon::stopThread(firmareThread);
            // A stopped transfer does not reach 100, so setProgress() would not restore the
            // buttons.
            ui->btnStart->setEnabled(true);
            ui->btnExit->setText(tr("退出"));
        }
        return;
    }
    PageCommon::leaveProgram(this);
}
