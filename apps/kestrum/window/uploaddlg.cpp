/*
 * Runs the upload page and the password prompt it can raise. The user picks a kind of data and a
 * target path, and the start button hands kind, link and path to a worker thread. Progress,
 * messages and result codes come back through ordinary signal connections, while the restart and
 * password questions use blocking ones that hold the worker until the slot returns. Those two
 * slots leave their answers in restartConfirmed, passwordAnswer and passwordState. Starting again
 * is refused while the thread runs.
 */
#include "uploaddlg.h"

#include "kestrum.h"
#include "linkdlg.h"
#include "pagecommon.h"
#include "uploadthread.h"

#include "platform/sephra.h"
#include "widgets/kit/filedialogs.h"

#include "ui_passworddlg.h"
#include "ui_uploaddlg.h"

#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Overwrites the text's storage before it is released.
void wipe(QString *text)
{
    // The fill has to come first: clear only lets go of the storage and would leave the characters
    // in it.
    text->fill(QChar(0));
    text->clear();
}

} // namespace

PasswordDlg::PasswordDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PasswordDlg)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("Velmora.ico")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->label_2->clear();
    // A label wider than the form's place ("Password:") moves the field, and
    // the dialog's right edge, by what it needs.
    QLabel *label = ui->label;
    // With the label at x 20, a width hint of 90 and the field at x 100, extra is 20 + 90 + 4 -
    // 100 = 14; the 4 is the gap between the two. A label that fits gives a negative value, which
    // is cut to 0 and leaves the form as designed.
    const int extra = qMax(0, label->x() + label->sizeHint().width() + 4 - ui->lineEdit->x());
    if (extra > 0) {
        label->resize(label->sizeHint().width(), label->height());
        ui->lineEdit->move(ui->lineEdit->x() + extra, ui->lineEdit->y());
        resize(width() + extra, height());
    }
}

PasswordDlg::~PasswordDlg()
{
    wipe(&m_first);
    wipe(&m_second);
    delete ui;
}

void PasswordDlg::setFirstPassword(const QString &password)
{
    m_first = password;
}

void PasswordDlg::setSecondPassword(const QString &password)
{
    m_second = password;
}

// Up to and including firmware number 62032 the typed text is compared as it is; from 62033 on it
// goes through Sephra::getData first.
QString PasswordDlg::toPanelForm(int firmwareNumber, const QString &typed)
{
    return firmwareNumber <= 62032 ? typed : Sephra::getData(typed);
}

// The loop covers the longer text, with 0 in place of missing characters, and has no early exit.
// For "ab" and "abc" diff starts at 1 because the sizes differ, and since OR never clears a bit
// the result is false. Two empty texts count as equal.
bool PasswordDlg::sameText(const QString &a, const QString &b)
{
    const int n = qMax(a.size(), b.size());
    ushort diff = ushort(a.size() != b.size());
    for (int i = 0; i < n; ++i) {
        const ushort x = i < a.size() ? a.at(i).unicode() : 0;
        const ushort y = i < b.size() ? b.at(i).unicode() : 0;
        diff |= ushort(x ^ y);
    }
    return diff == 0;
}

void PasswordDlg::on_pushButton_clicked()
{
    Kestrum *main = Kestrum::instance();
    QString typed = ui->lineEdit->text();
    // Without a main window the firmware number counts as 0, which selects the plain form.
    QString form = toPanelForm(main ? main->firmwareNumber : 0, typed);
    const bool first = sameText(form, m_first);
    // An empty second password means there is none; without this test an empty form would match
    // it.
    const bool second = !m_second.isEmpty() && sameText(form, m_second);
    // Both results are held in flags by now, so the texts can be wiped before either outcome is
    // handled. A mismatch leaves the prompt open for another try.
    wipe(&typed);
    wipe(&form);
    if (first || second) {
        ui->lineEdit->clear();
        accept();
        return;
    }
    ui->label_2->setText(tr("密码错误"));
    ui->label_2->setStyleSheet(QStringLiteral("QLabel{color:Red}"));
}

void PasswordDlg::on_pushButton_2_clicked()
{
    ui->lineEdit->clear();
    // Closing ends exec with Rejected, which fillPassword reports as state -1.
    close();
}

UploadDlg::UploadDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UploadDlg)
{
    ui->setupUi(this);
    targetPath.clear();
    currentUploadDlg = this;
    resetSelection();

    linkDlg = new LinkDlg(this);
    // Without a window flag the link dialog is embedded in this page as a child instead of opening
    // as a window.
    linkDlg->setWindowFlags(Qt::Widget);
    linkDlg->move(0, 0);
    // Has to precede readLinkFile, whose callback emits sendType; a signal sent before the
    // connection exists is lost.
    connect(this, &UploadDlg::sendType, linkDlg, &LinkDlg::setType);
    Kestrum *main = Kestrum::instance();
    if (!main || main->startLinkText.isEmpty())
        linkDlg->readLinkFile([this](int type) { emit sendType(type); });

    ui->progressBar->setValue(0);
    ui->progressBar->hide();
    connect(ui->buttonGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &UploadDlg::setLineEditAndButtons);
    uploadKind = -1;
    uploadThread = new UploadThread;
    connect(uploadThread, &VLThread::sendFileSize, this, &UploadDlg::setProgress);
    connect(uploadThread, QOverload<const QString &>::of(&VLThread::sendMessage), this,
            QOverload<const QString &>::of(&UploadDlg::setInfo));
    connect(uploadThread, &VLThread::sendError, this, &UploadDlg::setError);
    // The worker waits in its emit until the slot has returned, so the answer is complete when it
    // goes on. Emitted from the dialog's own thread, such a connection would deadlock.
    connect(uploadThread, &VLThread::sendRestart, this, &UploadDlg::setRestart, Qt::BlockingQueuedConnection);
    connect(uploadThread, &UploadThread::sendPassword, this, &UploadDlg::fillPassword,
            Qt::BlockingQueuedConnection);
    connect(uploadThread, &UploadThread::enableOthers, this, &UploadDlg::enableOthers);
    connect(uploadThread, &VLThread::resetTips, this, &UploadDlg::resetMsg);

    stepShown.fill(true);
    // setChecked does not emit buttonClicked, so the field, browse button and kind of the default
    // choice are set by hand, as setLineEditAndButtons does on a click.
    ui->btnModule->setChecked(true);
    ui->lineEditModule->show();
    ui->btnModule_2->show();
    uploadKind = 1;
}

UploadDlg::~UploadDlg()
{
    // Qt does not allow a running QThread to be destroyed, so finishThread comes before the
    // delete.
    PageCommon::finishThread(uploadThread);
    delete uploadThread;
    delete linkDlg;
    delete ui;
    // The pointer is cleared only if it still names this page, so that a page registered later
    // keeps its place.
    if (currentUploadDlg == this)
        currentUploadDlg = nullptr;
}

// Empties the target path too, so after a change of kind a path must be chosen again. uploadKind
// is left to the caller.
void UploadDlg::resetSelection()
{
    for (QLineEdit *e : {ui->lineEditHisdata, ui->lineEditModule, ui->lineEditFormula, ui->lineEditHisAlarm}) {
        e->hide();
        e->clear();
    }
    for (QPushButton *b : {ui->btnHisData_2, ui->btnModule_2, ui->btnFormula_2, ui->btnHisAlarm_2})
        b->hide();
    targetPath.clear();
    ui->progressBar->hide();
    ui->textEditProgress->hide();
}

void UploadDlg::retranslate()
{
    QStringList texts;
    // Texts are matched by position, so both loops must list the fields in the same order.
    for (QLineEdit *e : {ui->lineEditHisdata, ui->lineEditModule, ui->lineEditFormula, ui->lineEditHisAlarm})
        texts << e->text();
    const bool running = uploadThread->isRunning();
    ui->retranslateUi(this);
    int i = 0;
    for (QLineEdit *e : {ui->lineEditHisdata, ui->lineEditModule, ui->lineEditFormula, ui->lineEditHisAlarm})
        e->setText(texts.value(i++));
    // retranslateUi brings back the form's own label, but during a transfer this button stops it.
    if (running)
        ui->btnExit->setText(tr("停止上载"));
    linkDlg->retranslate();
}

void UploadDlg::setLineEditAndButtons(QAbstractButton *button)
{
    resetSelection();
    // The branches go by object name: renaming a button in the form would leave uploadKind
    // unchanged on its click, without a compile error.
    const QString name = button ? button->objectName() : QString();
    if (name == QLatin1String("btnHisData")) {
        ui->lineEditHisdata->show();
        ui->btnHisData_2->show();
        uploadKind = 0;
    } else if (name == QLatin1String("btnModule")) {
        ui->lineEditModule->show();
        ui->btnModule_2->show();
        uploadKind = 1;
    } else if (name == QLatin1String("btnFormula")) {
        ui->lineEditFormula->show();
        ui->btnFormula_2->show();
        uploadKind = 2;
    } else if (name == QLatin1String("btnHisAlarm")) {
        ui->lineEditHisAlarm->show();
        ui->btnHisAlarm_2->show();
        uploadKind = 3;
    }
}

void UploadDlg::browse(int kind)
{
    QString caption, proposed, filter;
    QLineEdit *edit = nullptr;
    switch (kind) {
    case 0:
        caption = tr("上传历史数据");
        proposed = tr("/Hisdata");
        edit = ui->lineEditHisdata;
        break;
    case 1:
        caption = tr("上传组态");
        proposed = tr("/Module%1").arg(QStringLiteral(".vlr"));
        filter = tr("组态文件 (*%1)").arg(QStringLiteral(".vlr"));
        edit = ui->lineEditModule;
        break;
    case 2:
        caption = tr("上传配方");
        proposed = tr("/Formula.csv");
        filter = tr("配方文件 (*.csv)");
        edit = ui->lineEditFormula;
        break;
    // Serves kind 3, and also makes sure that edit is set whatever value comes in.
    default:
        caption = tr("上传历史报警");
        proposed = tr("/Hisalarm");
        edit = ui->lineEditHisAlarm;
        break;
    }
    targetPath = FileDialogs::saveFileName(this, caption, proposed, filter);
    uploadKind = kind;
    edit->setText(targetPath);
}

void UploadDlg::on_btnHisData_2_clicked() { browse(0); }
void UploadDlg::on_btnModule_2_clicked() { browse(1); }
void UploadDlg::on_btnFormula_2_clicked() { browse(2); }
void UploadDlg::on_btnHisAlarm_2_clicked() { browse(3); }

void UploadDlg::on_btnStart_clicked()
{
    if (uploadThread->isRunning())
        return;
    linkDlg->on_btnSet_clicked();
    stepShown.fill(true);
    ui->progressBar->setValue(0);
    ui->progressBar->show();
    ui->textEditProgress->show();
    if (uploadKind >= 0 && uploadKind <= 3 && targetPath.isEmpty()) {
        // Codes 12 to 15 follow the order of the kinds: a recipe upload (kind 2) without a path
        // gives 12 + 2 = 14. The kinds and the rows in setError must stay aligned.
        setError(12 + uploadKind);
        return;
    }
    // Kind, link and path are all set before start, so the worker finds them complete.
    uploadThread->m_uploadType = uploadKind;
    PageCommon::applyLink(linkDlg, uploadThread);
    uploadThread->setFilePath(targetPath);
    uploadThread->start();
}

void UploadDlg::on_btnExit_clicked()
{
    // During a transfer the button only offers to stop it, and the page stays open. The two
    // buttons are reset here because setProgress does so only at 100 percent.
    if (uploadThread->isRunning()) {
        if (PageCommon::askYesNo(nullptr, tr("警告"), tr("中断传输会造成数据错误，是否关闭？"), tr("是"), tr("否"))) {
            PageCommon::stopThread(uploadThread);
            ui->btnStart->setEnabled(true);
            ui->btnExit->setText(tr("退出"));
        }
        return;
    }
    PageCommon::leaveProgram(this);
}

void UploadDlg::setInfo(const QString &text, bool ok)
{
    PageCommon::setInfo(ui->textEditProgress, text, ok);
}

void UploadDlg::setInfo(const QString &text)
{
    setInfo(text, true);
}

// Looks the code up in a table; one without a row is ignored. The end flag decides whether the
// thread is stopped as well: the successes 0 and -5 leave it alone, and 12 to 15 are raised before
// it starts. Texts are only marked in the table and translated when shown, so they follow the
// current language.
void UploadDlg::setError(int code)
{
    struct Row { int code; const char *text; bool ok; bool end; };
    static const Row rows[] = {
        {-5, QT_TR_NOOP("上载成功，历史报警数据库中没有报警记录。"), true, false},
        {-4, QT_TR_NOOP("链接数据库失败!"), false, true},
        {-2, QT_TR_NOOP("上载的文件不是触摸屏的数据库，无法转换为CSV文件!"), false, true},
        {-1, QT_TR_NOOP("连接触摸屏失败，版本不匹配或USB驱动失效!"), false, true},
        {0, QT_TR_NOOP("上载成功！"), true, false},
        {1, QT_TR_NOOP("触摸屏与当前组态不一致!"), false, true},
        {2, QT_TR_NOOP("文件打开失败，可能已打开，请关闭文件重试!"), false, true},
        {3, QT_TR_NOOP("触摸屏初始化失败!"), false, true},
        {4, QT_TR_NOOP("数据校验错误!"), false, true},
        {5, QT_TR_NOOP("上传失败!"), false, true},
        {6, QT_TR_NOOP("不允许上载!"), false, true},
        {7, QT_TR_NOOP("密码错误!"), false, true},
        {8, QT_TR_NOOP("已取消"), true, true},
        {9, QT_TR_NOOP("链接数据库失败!"), false, true},
        {10, QT_TR_NOOP("磁盘空间不足，无法保存上载的文件!"), false, true},
        {11, QT_TR_NOOP("未设置通讯方式!"), false, false},
        {12, QT_TR_NOOP("未指定历史数据上载路径!"), false, false},
        {13, QT_TR_NOOP("未指定组态文件上载路径!"), false, false},
        {14, QT_TR_NOOP("未指定配方文件上载路径!"), false, false},
        {15, QT_TR_NOOP("未指定历史报警上传路径!"), false, false},
        {UploadThread::DamagedRecipeResult, QT_TR_NOOP("上载的配方文件已损坏，无法转换为CSV文件!"), false, true},
    };
    for (const Row &row : rows) {
        if (row.code != code)
            continue;
        setInfo(tr(row.text), row.ok);
        if (row.end)
            PageCommon::stopThread(uploadThread);
        return;
    }
}

void UploadDlg::setProgress(int percent, bool show)
{
    ui->progressBar->setValue(percent);
    if (!show)
        return;
    static const int values[6] = {10, 30, 50, 70, 80, 90};
    static const char *const messages[6] = {
        QT_TR_NOOP("正在上传系统参数..."), QT_TR_NOOP("正在上传组态数据..."), QT_TR_NOOP("正在上传字体文件..."),
        QT_TR_NOOP("正在上传资源文件..."), QT_TR_NOOP("正在上传宏指令配置文件..."), QT_TR_NOOP("正在上传驱动文件..."),
    };
    for (int i = 0; i < 6; ++i) {
        // Only exact values bring a message: 30 does, 31 does not. A true entry means that the
        // message is still due, so a second 30 adds no line; on_btnStart_clicked makes all six due
        // again.
        if (percent == values[i] && stepShown[size_t(i)]) {
            setInfo(tr(messages[i]), true);
            stepShown[size_t(i)] = false;
        }
    }
    if (percent == 100) {
        ui->btnStart->setEnabled(true);
        ui->btnExit->setText(tr("退出"));
    } else {
        ui->btnStart->setEnabled(false);
        ui->btnExit->setText(tr("停止上载"));
    }
}

void UploadDlg::setRestart()
{
    restartConfirmed = false;
    QMessageBox box(QMessageBox::Information, tr("提示"), tr("已完成数据上载，点击确定重启HMI"), QMessageBox::Ok, this);
    box.button(QMessageBox::Ok)->setText(tr("确定"));
    box.setFixedSize(box.sizeHint());
    box.exec();
    // However the box was closed, it counts as confirmed, since the result of exec is not used.
    restartConfirmed = true;
}

void UploadDlg::fillPassword(const QString &first, const QString &second)
{
    passwordState = 0;
    // The inner scope destroys the prompt before the outcome is stored. passwordState is 0 while
    // it is open, then 1 for accepted or -1 for refused.
    const bool accepted = [&] {
        PasswordDlg prompt(this);
        prompt.setFirstPassword(first);
        prompt.setSecondPassword(second);
        return prompt.exec() == QDialog::Accepted;
    }();
    // Holds the first password whichever of the two matched, and after a refusal too, so only
    // passwordState tells the outcome.
    passwordAnswer = first;
    passwordState = accepted ? 1 : -1;
}

void UploadDlg::resetMsg()
{
    ui->textEditProgress->clear();
}
