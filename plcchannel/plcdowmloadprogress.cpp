/*
 * Turns stage numbers and percentages into the label texts and bars of a generated form. The
 * setters write straight into the widgets and the getters read them back, so the widgets hold the
 * state and no copy is kept beside them. Stage setters touch only text and progress setters only
 * bars, so a caller that starts a row over has to call both. Texts of the fetch row go through one
 * plain-text path, whether they come from a fixed stage or from the panel.
 */
#include "plcchannel/plcdowmloadprogress.h"

#include "widgets/kit/plaintext.h"

#include "ui_plcdowmloadprogress.h"

namespace {
// The fetch line quotes the panel's result: plain, in at most two lines of
// at most this width, so it never widens the window past its busy bar.
const int kFetchTextWidth = 320;
const int kFetchTextLines = 2;
} // namespace

PlcDowmloadProgress::PlcDowmloadProgress(QWidget *parent)
    : Widget(parent)
    , ui(new Ui::PlcDowmloadProgress)
{
    ui->setupUi(this);
    // The caption from the form takes the same path once, so the line and width limits hold from
    // the first show.
    setFetchFileText(ui->labelGetFile->text());
}

PlcDowmloadProgress::~PlcDowmloadProgress()
{
    delete ui;
}

void PlcDowmloadProgress::setClientProgress(int value)
{
    // A bar repaints at once on a new value; this one is set while the file
    // is going out, so it is only marked for the next paint instead.
    QProgressBar *bar = ui->progressBarPCSend;
    // The former flag is put back instead of true, so a bar whose updates were already off stays
    // off.
    const bool updates = bar->updatesEnabled();
    bar->setUpdatesEnabled(false);
    // Values out of range are clamped: 130 shows as 100 and -5 as 0.
    bar->setValue(qBound(0, value, 100));
    bar->setUpdatesEnabled(updates);
}
void PlcDowmloadProgress::setHmiProgress(int value) { ui->progressBarSendFile->setValue(qBound(0, value, 100)); }
void PlcDowmloadProgress::setPlcProgress(int value) { ui->progressBarSendPLC->setValue(qBound(0, value, 100)); }

// Stage 3 changes nothing here, unlike in the other three stage setters; unknown numbers leave the
// text standing in all four.
void PlcDowmloadProgress::setFetchFileStage(int stage)
{
    switch (stage) {
    case 0: setFetchFileText(tr("正在获取PLC下载文件...")); break;
    case 1: setFetchFileText(tr("获取PLC下载文件成功！")); break;
    case 2: setFetchFileText(tr("获取PLC下载文件失败！")); break;
    default: break;
    }
}

void PlcDowmloadProgress::setClientStage(int stage)
{
    switch (stage) {
    case 0: ui->labelPCSend->setText(tr("客户端正在发送文件...")); break;
    case 1: ui->labelPCSend->setText(tr("客户端发送文件成功!")); break;
    case 2: ui->labelPCSend->setText(tr("客户端发送文件失败!")); break;
    case 3: ui->labelPCSend->setText(tr("客户端发送文件到HMI：")); break;
    default: break;
    }
}

void PlcDowmloadProgress::setHmiStage(int stage)
{
    switch (stage) {
    case 0: ui->labelSendFile->setText(tr("HMI正在接收文件...")); break;
    case 1: ui->labelSendFile->setText(tr("HMI接收文件成功!")); break;
    case 2: ui->labelSendFile->setText(tr("HMI接收文件失败!")); break;
    case 3: ui->labelSendFile->setText(tr("HMI接收客户端文件：")); break;
    default: break;
    }
}

void PlcDowmloadProgress::setPlcStage(int stage)
{
    switch (stage) {
    case 0: ui->labelSendPLC->setText(tr("PLC正在接收文件...")); break;
    case 1: ui->labelSendPLC->setText(tr("PLC接收文件成功!")); break;
    case 2: ui->labelSendPLC->setText(tr("PLC接收文件失败!")); break;
    case 3: ui->labelSendPLC->setText(tr("HMI下载文件到PLC:")); break;
    default: break;
    }
}

void PlcDowmloadProgress::setFetchFileText(const QString &text)
{
    PlainText::setText(ui->labelGetFile, text, kFetchTextLines, kFetchTextWidth);
}
void PlcDowmloadProgress::setStageRowsVisible(bool visible) { ui->verticalGroupBox->setVisible(visible); }
void PlcDowmloadProgress::setPlcRowVisible(bool visible) { ui->groupBoxPLC->setVisible(visible); }
void PlcDowmloadProgress::setFetchBarVisible(bool visible) { ui->progressBarGetFile->setVisible(visible); }

// The label is filled through PlainText, so it is read back through it too.
QString PlcDowmloadProgress::fetchText() const { return PlainText::text(ui->labelGetFile); }
QString PlcDowmloadProgress::clientText() const { return ui->labelPCSend->text(); }
QString PlcDowmloadProgress::hmiText() const { return ui->labelSendFile->text(); }
QString PlcDowmloadProgress::plcText() const { return ui->labelSendPLC->text(); }
int PlcDowmloadProgress::clientValue() const { return ui->progressBarPCSend->value(); }
int PlcDowmloadProgress::hmiValue() const { return ui->progressBarSendFile->value(); }
int PlcDowmloadProgress::plcValue() const { return ui->progressBarSendPLC->value(); }
