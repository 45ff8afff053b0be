/*
 * Sends a project, a recipe and a start picture to the panel from one page, and shows a hint when
 * a CSV recipe is picked. The tick boxes and file buttons fill the chosen flags and paths; the
 * start button checks them, copies them into the download thread and starts it. The thread reports
 * back through signals that run the slots here on the dialog's own thread, where progress,
 * messages and questions are shown. Answers to those questions are left in fields of the page.
 * Ticking the start picture also runs a short version query, which fills in the model and the
 * screen size that the picture conversion needs.
 */
#include "downloaddlg.h"

#include "downloadthread.h"
#include "kestrum.h"
#include "linkdlg.h"
#include "modellist.h"
#include "pagecommon.h"
#include "versionthread.h"

#include "core/programfolder.h"
#include "platform/pimora/picturetobin.h"
#include "widgets/kit/filedialogs.h"

#include "ui_downloaddlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Shared by every hint dialog and held in memory only, so the choice lasts until the program ends
// or resetDontShowAgain() is called.
std::atomic<bool> g_dontShowAgain{false};

// Progress values at which a new stage is announced. The index pairs each with a text in
// setProgress(), so both arrays must keep the same order and length.
const int StepValues[6] = {10, 30, 50, 70, 80, 90};

} // namespace

RecipeHintDialog::RecipeHintDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RecipeHintDialog"));
    resize(406, 94);
    setWindowTitle(tr("提示"));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setStyleSheet(QStringLiteral("border:none;\npadding:4px;"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setText(QString());
    layout->addWidget(m_label, 1);
    auto *row = new QHBoxLayout;
    m_checkBox = new QCheckBox(tr("下次不再提示"), this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    row->addWidget(m_checkBox);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("pushButton"));
    row->addWidget(ok);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // This dialog is built by hand and has no setupUi() to connect slots by name, so the slot
    // needs this explicit connection. It stores the choice at the click, which therefore holds
    // even if the dialog is closed without OK.
    connect(m_checkBox, &QCheckBox::clicked, this, &RecipeHintDialog::on_checkBox_clicked);
}

void RecipeHintDialog::setHintText(const QString &text)
{
    m_label->setText(text);
}

bool RecipeHintDialog::dontShowAgain()
{
    return g_dontShowAgain.load();
}

void RecipeHintDialog::resetDontShowAgain()
{
    g_dontShowAgain = false;
}

void RecipeHintDialog::on_checkBox_clicked(bool checked)
{
    g_dontShowAgain = checked;
}

DownloadDlg::DownloadDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DownloadDlg)
{
    // setupUi() also connects the on_<object>_<signal> slots by name, so renaming a widget in the
    // form or a slot here silently breaks the link.
    ui->setupUi(this);
    ui->btnModule->hide();
    ui->btnRecipe->hide();
    ui->btnSplash->hide();
    ui->lineEditModule->hide();
    ui->lineEditRecipe->hide();
    ui->lineEditSplash->hide();
    // The model field holds a model name such as VL-070RT whole, with a
    // character to spare.
    PageCommon::fitWidth(ui->lineEditHMI, QStringLiteral("VL-070RT0"));
    setSizeFieldsVisible(false);

    linkDlg = new LinkDlg(this);
    // With the plain widget flag the link dialog is embedded in this page instead of opening as a
    // window of its own.
    linkDlg->setWindowFlags(Qt::Widget);
    linkDlg->move(0, 0);
    connect(this, &DownloadDlg::sendType, linkDlg, &LinkDlg::setType);
    Kestrum *main = Kestrum::instance();
    // The stored link is read only when the program was started without a link text. The callback
    // emits sendType, so the connection to setType above has to exist first.
    if (!main || main->startLinkText.isEmpty())
        linkDlg->readLinkFile([this](int type) { emit sendType(type); });

    updateChoice = -1;
    ui->progressBar->setValue(0);
    ui->progressBar->hide();

    downloadThread = new DownloadThread;
    // Blocking: the thread waits inside its emit until setRestart() returns, that is until the
    // user has closed the message. Such a signal must come from another thread than the dialog's,
    // or it would deadlock.
    connect(downloadThread, &VLThread::sendRestart, this, &DownloadDlg::setRestart, Qt::BlockingQueuedConnection);
    // Queued: the emit returns at once, so the thread is not held while the question is open.
    // updateChoice stays -1 until the user has answered.
    connect(downloadThread, &DownloadThread::chooseToUpdate, this, &DownloadDlg::setUpdateInfo, Qt::QueuedConnection);
    connect(downloadThread, &DownloadThread::sendChoose60PrjFile, this, &DownloadDlg::choose60PrjFile,
            Qt::QueuedConnection);
    connect(downloadThread, &VLThread::sendFileSize, this, &DownloadDlg::setProgress, Qt::QueuedConnection);
    connect(downloadThread, QOverload<const QString &>::of(&VLThread::sendMessage), this,
            QOverload<const QString &>::of(&DownloadDlg::setInfo), Qt::QueuedConnection);
    connect(downloadThread, QOverload<const QString &, bool>::of(&VLThread::sendMessage), this,
            QOverload<const QString &, bool>::of(&DownloadDlg::setInfo), Qt::QueuedConnection);
    connect(downloadThread, &VLThread::sendError, this, &DownloadDlg::setError, Qt::QueuedConnection);
    connect(downloadThread, &DownloadThread::enableOthers, this, &DownloadDlg::enableOthers, Qt::QueuedConnection);
    connect(downloadThread, &VLThread::resetTips, this, &DownloadDlg::resetMsg, Qt::QueuedConnection);
    connect(downloadThread, &DownloadThread::sendProgressType, this, &DownloadDlg::setProgressType,
            Qt::QueuedConnection);
    stepShown.fill(true);
    progressType = 0;
    currentDownloadDlg = this;
}

DownloadDlg::~DownloadDlg()
{
    // The thread has no parent and is owned here. It has to be finished before the delete, because
    // destroying a running QThread aborts the program.
    PageCommon::finishThread(downloadThread);
    delete downloadThread;
    delete linkDlg;
    delete ui;
    // Cleared only if it still points here, so that a page created later keeps its registration.
    if (currentDownloadDlg == this)
        currentDownloadDlg = nullptr;
}

void DownloadDlg::setSizeFieldsVisible(bool visible)
{
    // The list type is spelled out because labels and line edits have different pointer types,
    // from which no common type would be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{ui->labelHMI, ui->lineEditHMI, ui->labelWidth,
                                                       ui->lineEditWidth, ui->labelHeight, ui->lineEditHeight})
        w->setVisible(visible);
}

void DownloadDlg::retranslate()
{
    // retranslateUi() may reset texts to those in the form, so what the fields hold is saved first
    // and put back afterwards.
    const QString module = ui->lineEditModule->text();
    const QString recipe = ui->lineEditRecipe->text();
    const QString splash = ui->lineEditSplash->text();
    const QString hmi = ui->lineEditHMI->text();
    const QString width = ui->lineEditWidth->text();
    const QString height = ui->lineEditHeight->text();
    const QString exitText = ui->btnExit->text();
    const bool stopText = downloadThread->isRunning();
    ui->retranslateUi(this);
    ui->lineEditModule->setText(module);
    ui->lineEditRecipe->setText(recipe);
    ui->lineEditSplash->setText(splash);
    ui->lineEditHMI->setText(hmi);
    ui->lineEditWidth->setText(width);
    ui->lineEditHeight->setText(height);
    // During a transfer the exit button serves as the stop button, a label set at run time that
    // the form does not know about.
    if (stopText && !exitText.isEmpty())
        ui->btnExit->setText(tr("停止下载"));
    linkDlg->retranslate();
}

void DownloadDlg::setInfo(const QString &text, bool ok)
{
    PageCommon::setInfo(ui->textEditProgress, text, ok);
}

void DownloadDlg::setInfo(const QString &text)
{
    setInfo(text, true);
}

void DownloadDlg::setError(int code)
{
    // ok selects how setInfo() shows the text; end says whether the thread is stopped as well. The
    // rows for missing input have end false, since on_btnStart_clicked() reports them before the
    // thread has started.
    struct Row { const char *text; bool ok; bool end; };
    static const Row rows[] = {
        {QT_TR_NOOP("连接触摸屏失败，版本不匹配或USB驱动失效!"), false, true},
        {QT_TR_NOOP("更新成功！"), true, false},
        {QT_TR_NOOP("触摸屏与当前组态不一致!"), false, true},
        {QT_TR_NOOP("文件错误!"), false, true},
        {QT_TR_NOOP("触摸屏初始化失败!"), false, true},
        {QT_TR_NOOP("数据校验错误!"), false, true},
        {QT_TR_NOOP("上传失败!"), false, true},
        {QT_TR_NOOP("不允许上载!"), false, true},
        {QT_TR_NOOP("密码错误!"), false, true},
        {QT_TR_NOOP("已取消"), true, true},
        {QT_TR_NOOP("下载类型未指定!"), false, true},
        {QT_TR_NOOP("未设置通讯方式!"), false, false},
        {QT_TR_NOOP("下载组态时未选择组态文件!"), false, false},
        {QT_TR_NOOP("下载配方时未选择配方文件!"), false, false},
        {QT_TR_NOOP("下载启动画面时未选择启动画面文件!"), false, false},
        {QT_TR_NOOP("没有选择下载内容!"), false, false},
    };
    if (code < -1 || code > 14)
        return;
    // Codes start at -1, so the row is code + 1: code -1 is row 0, and code 11, no project file
    // chosen, is row 12. A new code needs its row at that place and a wider range check above.
    const Row &row = rows[code + 1];
    setInfo(tr(row.text), row.ok);
    if (row.end)
        PageCommon::stopThread(downloadThread);
}

void DownloadDlg::setProgress(int value, bool running)
{
    ui->progressBar->setValue(value);
    // Without the running flag only the bar moves; the buttons and the stage texts stay as they
    // are.
    if (!running)
        return;
    if (value == 100) {
        ui->btnStart->setEnabled(true);
        ui->btnExit->setText(tr("退出"));
    } else {
        ui->btnStart->setEnabled(false);
        ui->btnExit->setText(tr("停止下载"));
    }
    static const char *const messages[6] = {
        QT_TR_NOOP("正在下载系统参数..."), QT_TR_NOOP("正在下载组态数据..."), QT_TR_NOOP("正在下载字体文件..."),
        QT_TR_NOOP("正在更新资源文件..."), QT_TR_NOOP("正在下载宏指令配置文件..."), QT_TR_NOOP("正在下载驱动文件..."),
    };
    for (int i = 0; i < 6; ++i) {
        // The value must match exactly: 30 prints the second text, 35 prints nothing. The flag is
        // then cleared, so a repeated 30 stays silent until on_btnStart_clicked() sets the flags
        // again. Progress types other than 0 print no stage texts.
        if (value == StepValues[i] && progressType == 0 && stepShown[size_t(i)]) {
            setInfo(tr(messages[i]), true);
            stepShown[size_t(i)] = false;
        }
    }
}

void DownloadDlg::setRestart()
{
    // False while the message is open and true once it is closed. The blocking connection keeps
    // the thread waiting for that whole time.
    restartConfirmed = false;
    PageCommon::information(this, tr("提示"), tr("已完成，点确定重新启动HMI"), tr("确定"));
    restartConfirmed = true;
}

void DownloadDlg::setUpdateInfo()
{
    // Reset first, so that an answer from an earlier question cannot be taken for this one.
    // Afterwards 1 means update the firmware and 2 means do not.
    updateChoice = -1;
    QMessageBox box(QMessageBox::Information, tr("提示"),
                    tr("检测到当前软件与HMI固件不匹配，需要升级固件,是否升级固件？"),
                    QMessageBox::Ok | QMessageBox::No, this);
    box.button(QMessageBox::Ok)->setText(tr("是"));
    box.button(QMessageBox::No)->setText(tr("否"));
    const int r = box.exec();
    if (r == QMessageBox::Ok)
        updateChoice = 1;
    else if (r == QMessageBox::No)
        updateChoice = 2;
}

// Runs through a queued connection, so the thread does not wait in its emit; the chosen path is
// left in prj60FilePath.
void DownloadDlg::choose60PrjFile()
{
    PageCommon::information(this, tr("提示"), tr("请选择60版本工程文件"), tr("确定"));
    prj60FilePath = FileDialogs::openFileName(this, tr("选择文件"), QStringLiteral("/"), tr(" 组态工程文件 (*.bin)"));
}

void DownloadDlg::getHMIModel(const QString &model)
{
    ui->lineEditHMI->setText(model);
}

// Runs when the version query has finished and looks up the screen size for the model text it
// left. A known model fills both size fields and locks them. An unknown one unlocks them for entry
// by hand, and an empty model, meaning no answer arrived, changes nothing and shows no message.
void DownloadDlg::getWidthAndHeight()
{
    const QString model = ui->lineEditHMI->text();
    QList<QStringList> records;
    if (!ModelList::readRecords(QLatin1String(ModelList::FileName), &records)) {
        QMessageBox::information(this, tr("错误"), tr("文件被损坏，请重新安装软件！"));
        return;
    }
    int width = 0;
    int height = 0;
    if (ModelList::screenSize(records, model, &width, &height)) {
        ui->lineEditWidth->setText(QString::number(width));
        ui->lineEditHeight->setText(QString::number(height));
        ui->lineEditWidth->setReadOnly(true);
        ui->lineEditHeight->setReadOnly(true);
        return;
    }
    if (model.isEmpty())
        return;
    QMessageBox::information(this, QStringLiteral("Error"),
                             QStringLiteral("Can't Decode Size of Current HMI, Please Enter Manually!"));
    ui->lineEditWidth->setReadOnly(false);
    ui->lineEditHeight->setReadOnly(false);
}

void DownloadDlg::getTermInfo()
{
    ui->btnSplash->setEnabled(false);
    QMessageBox::information(this, tr("错误"), tr("固件版本不支持"));
}

void DownloadDlg::resetMsg()
{
    ui->textEditProgress->clear();
}

void DownloadDlg::setProgressType(int type)
{
    progressType = type;
}

bool DownloadDlg::modelHasQZ() const
{
    const QString model = ui->lineEditHMI->text();
    // One of the two letters is enough, in upper case and anywhere in the name: VL-070RZ matches
    // through its Z, VL-070RT has neither.
    for (QChar c : QStringLiteral("QZ")) {
        if (model.contains(c))
            return true;
    }
    return false;
}

// Converts the chosen picture through a function loaded from a library at run time, and returns
// true only if the output file was reported as written. Paths that leave after a successful load
// unload the library first.
bool DownloadDlg::convertSplashPicture()
{
    QMessageBox box(this);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(tr("错误"));
    auto fail = [&box](const QString &text) {
        box.setText(text);
        box.exec();
        return false;
    };
    QLibrary library(ProgramFolder::filePath(QStringLiteral(PIMORA_LIBRARY_NAME)));
    if (!library.load())
        return fail(tr("Pimora.dll未找到！"));
    if (ui->lineEditSplash->text().isEmpty()) {
        library.unload();
        return fail(tr("外部图片路径为空!"));
    }
    auto convert = reinterpret_cast<PictureToBinFunction>(library.resolve("PictureToBin"));
    if (!convert) {
        library.unload();
        return false;
    }
    PictureToBinArgs args;
    args.modelFlag = modelHasQZ() ? 1 : 0;
    // An empty or non-numeric field becomes 0 here, without a message from this page.
    args.width = ui->lineEditWidth->text().toInt(nullptr, 10);
    args.height = ui->lineEditHeight->text().toInt(nullptr, 10);
    args.inputPath = ui->lineEditSplash->text();
    args.outputPath = ProgramFolder::filePath(QStringLiteral("BootSereen.bmp"));
    const unsigned result = convert(&args);
    // The function pointer is dead after this, so the library may be unloaded only once the call
    // has returned.
    library.unload();
    static const char *const texts[] = {
        QT_TR_NOOP("获取系统运行路径失败"), QT_TR_NOOP("文件完整路径错误"), QT_TR_NOOP("不支持的图片格式"),
        QT_TR_NOOP("打开文件操作失败"), QT_TR_NOOP("图片信息错误"),
        QT_TR_NOOP("正在进行图片放大操作,不支持(图片只能进行缩小)"),
    };
    if (result == 0) {
        // From here on splashFilePath names the converted file, not the picture the user picked;
        // this is the file handed to the thread.
        splashFilePath = args.outputPath;
        return true;
    }
    // Results 1 to 6 pick texts[result - 1]: 3 gives the third text, the unsupported picture
    // format. The result is unsigned, so with 0 handled above the index cannot fall below 0.
    // Larger values end the start without a text.
    if (result <= 6)
        return fail(tr(texts[result - 1]));
    return false;
}

void DownloadDlg::on_btnStart_clicked()
{
    // The thread's members are written below without a lock, which works only because it is not
    // running at that time.
    if (downloadThread->isRunning())
        return;
    // One slot each for project, recipe and start picture, as a kind (1, 2, 3) and a path. Kind 0
    // with an empty path marks a slot that is not used.
    QList<QPair<int, QString>> items{{0, QString()}, {0, QString()}, {0, QString()}};
    linkDlg->on_btnSet_clicked();
    if (currentKestrum && !currentKestrum->modelSupported) {
        QMessageBox::warning(this, tr("提示"), tr("软件版本过低,请使用更高版本下载"));
        return;
    }
    stepShown.fill(true);
    ui->progressBar->setValue(0);
    ui->progressBar->show();
    ui->textEditProgress->show();
    // The thread object is reused for each transfer, so the selection of the previous one has to
    // be cleared.
    downloadThread->m_projectSelected = false;
    downloadThread->m_recipeSelected = false;
    downloadThread->m_splashSelected = false;
    if (projectChosen) {
        if (projectFilePath.isEmpty()) {
            setError(11);
            return;
        }
        items[0] = {1, projectFilePath};
        downloadThread->m_projectSelected = true;
    }
    if (recipeChosen) {
        if (recipeFilePath.isEmpty()) {
            setError(12);
            return;
        }
        items[1] = {2, recipeFilePath};
        downloadThread->m_recipeSelected = true;
    }
    if (splashChosen) {
        // Converted again at each start, so a changed picture or size is picked up. The conversion
        // shows its own messages, hence no setError() here.
        if (!convertSplashPicture())
            return;
        if (splashFilePath.isEmpty()) {
            setError(13);
            return;
        }
        items[2] = {3, splashFilePath};
        downloadThread->m_splashSelected = true;
    }
    if (!projectChosen && !recipeChosen && !splashChosen) {
        setError(14);
        return;
    }
    // Reached only when the checks have passed. Items and link must both be set before start(),
    // since the thread may begin to run at once.
    downloadThread->m_items = items;
    PageCommon::applyLink(linkDlg, downloadThread);
    downloadThread->start();
}

void DownloadDlg::on_btnExit_clicked()
{
    if (downloadThread->isRunning()) {
        if (PageCommon::askYesNo(nullptr, tr("警告"), tr("中断传输会造成数据错误，是否关闭？"), tr("是"), tr("否"))) {
            // A stopped transfer does not reach 100, the value at which setProgress() restores the
            // buttons, so it is done by hand. The page stays open; a further click, with the
            // thread at rest, leaves the program.
            PageCommon::stopThread(downloadThread);
            ui->btnStart->setEnabled(true);
            ui->btnExit->setText(tr("退出"));
        }
        return;
    }
    PageCommon::leaveProgram(this);
}

void DownloadDlg::on_checkBoxModule_clicked(bool checked)
{
    ui->progressBar->hide();
    ui->textEditProgress->hide();
    ui->lineEditModule->setVisible(checked);
    ui->btnModule->setVisible(checked);
    projectChosen = checked;
    // Unticking also forgets the path, so after ticking again a file has to be chosen anew.
    if (!checked) {
        ui->lineEditModule->clear();
        projectFilePath.clear();
    }
}

void DownloadDlg::on_checkBoxRecipe_clicked(bool checked)
{
    ui->progressBar->hide();
    ui->textEditProgress->hide();
    ui->lineEditRecipe->setVisible(checked);
    ui->btnRecipe->setVisible(checked);
    recipeChosen = checked;
    if (!checked) {
        ui->lineEditRecipe->clear();
        recipeFilePath.clear();
    }
}

void DownloadDlg::on_checkBoxSplash_clicked(bool checked)
{
    ui->progressBar->hide();
    ui->textEditProgress->hide();
    ui->lineEditSplash->setVisible(checked);
    ui->btnSplash->setVisible(checked);
    setSizeFieldsVisible(checked);
    if (!checked) {
        splashChosen = false;
        ui->lineEditSplash->clear();
        splashFilePath.clear();
        return;
    }
    // Each tick asks the panel again with a thread object of its own, which deletes itself after
    // it has finished. The dialog is the receiver, so these connections end with it.
    auto *query = new VersionThread;
    connect(query, &VersionThread::sendVerInfo, this, [this](const QString &model) { getHMIModel(model); },
            Qt::QueuedConnection);
    // Blocking: the query thread stays in its emit until the message is closed, so finished, and
    // with it the size lookup, comes afterwards.
    connect(query, &VersionThread::sendVersionMismatch, this, &DownloadDlg::getTermInfo,
            Qt::BlockingQueuedConnection);
    // Finished is emitted from the query thread and so arrives queued, like the model text sent
    // before it. Queued calls to the same receiver run in the order they were posted, so the model
    // field is filled before getWidthAndHeight() reads it.
    connect(query, &QThread::finished, this, &DownloadDlg::getWidthAndHeight);
    connect(query, &QThread::finished, query, &QObject::deleteLater);
    PageCommon::applyLink(linkDlg, query);
    query->start();
    splashChosen = true;
}

void DownloadDlg::on_btnModule_clicked()
{
    projectFilePath = FileDialogs::openFileName(this, tr("选择工程文件"), QStringLiteral("/"),
                                                tr(" 组态工程文件 (*.bin)"));
    ui->lineEditModule->setText(projectFilePath);
}

void DownloadDlg::on_btnRecipe_clicked()
{
    const QString path = FileDialogs::openFileName(this, tr("选择配方文件"), QStringLiteral("/"),
                                                   QStringLiteral("CSV File(*.csv);;") + tr(" 配方文件 (*.bin)"));
    // Case is ignored, so recipe.CSV triggers the hint too. The hint only informs: the path is
    // taken over however it is closed.
    if (QFileInfo(path).suffix().contains(QLatin1String("csv"), Qt::CaseInsensitive)
        && !RecipeHintDialog::dontShowAgain()) {
        RecipeHintDialog hint(this);
        hint.setHintText(QStringLiteral("为了从屏中获取配方信息，下载过程中屏可能会重启多次!"));
        hint.exec();
    }
    recipeFilePath = path;
    ui->lineEditRecipe->setText(path);
}

void DownloadDlg::on_btnSplash_clicked()
{
    // Only the field is filled. convertSplashPicture() reads it at the start and sets
    // splashFilePath itself.
    ui->lineEditSplash->setText(FileDialogs::openFileName(this, tr("选择启动画面"), QStringLiteral("/"),
                                                          tr(" 启动画面文件 %1").arg(QStringLiteral("(*.bmp *.jpg *.png)"))));
}
