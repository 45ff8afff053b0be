/*
 * Builds a window with one row per file kind and runs a transfer operator for each row that has a
 * working mode. start() first checks the rows, then creates and registers the operators, and only
 * then starts them; their signals feed the rows, and handleTask() removes each finished one from
 * m_tasks. That list also decides what the start button does: while it holds entries, a press
 * cancels instead of starting. Separately, a history database named by m_hisDbPath can be exported
 * to CSV files for the range in the two date-time edits, and a tunnel mapping to the device can be
 * set up.
 */
#include "transfer/updownloaddialog.h"

#include "core/filetype.h"
#include "core/programfolder.h"
#include "devicetree/treewidget.h"
#include "history/vlhistorywriter.h"
#include "platform/tunnelkit.h"
#include "transfer/receivefromdeviceoperator.h"
#include "transfer/sendtodeviceoperator.h"
#include "transfer/updownloaditem.h"
#include "tunnel/vnctunnelconnect.h"
#include "widgets/kit/filedialogs.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/progressdialog.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The directions are seen from the device: download sends a file from the PC to it, upload fetches
// one from it. start() maps them to SendToDeviceOperator and ReceiveFromDeviceOperator
// accordingly.
struct RowKind
{
    // Value from which the constructor makes the row's FileType.
    int kind;
    bool download;
    bool upload;
};
// The table order is the row order in the tree and in items(). The last three kinds can only be
// fetched from the device.
const RowKind kRows[] = {
    {FileType::Configuration, true, true}, {FileType::RemoteConfiguration, true, true},
    {FileType::Recipe, true, true},        {FileType::Alarm, false, true},
    {FileType::History, false, true},      {FileType::Log, false, true},
};

// Text form in which saveVLHisdatatocsv() passes the range to VLHistoryWriter.
const char *const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

} // namespace

UpDownloadDialog::UpDownloadDialog(const QString &serialNumber, QWidget *parent)
    : Widget(parent)
    , m_sn(serialNumber)
{
    // Must come first, since everything below uses the widgets that buildForm() creates.
    buildForm();
    setupFrame(50, true, true, true, false);

    m_group = new UpDownloadItemGroup(m_tree);
    for (const RowKind &row : kRows) {
        auto *item = new UpDownloadItem(FileType(row.kind), row.download, row.upload, QString());
        m_items << item;
    }
    // The tree owns the rows; each brings its header texts and column widgets.
    for (UpDownloadItem *item : qAsConst(m_items)) {
        // The item joins the tree before it gets its serial number and its group, because its
        // column widgets are made on joining.
        m_tree->addItem(item, QString(), -1);
        item->setSn(m_sn);
        m_group->addItem(item, UpDownloadItem::DownloadMode);
    }
    for (int c = 3; c < m_tree->columnCount(); ++c)
        m_tree->resizeColumnToContents(c);
    // The first columns keep their width unless a header text, in the
    // program's sheets and language, asks for more; the tree is kept wide
    // enough for all of them.
    QHeaderView *header = m_tree->header();
    // Applies the style sheet to the header first, so that the size hints below are measured with
    // the final font and padding.
    header->ensurePolished();
    for (int c = 0; c < qMin(3, m_tree->columnCount()); ++c)
        m_tree->setColumnWidth(c, qMax(m_tree->columnWidth(c), header->sectionSizeHint(c)));
    // header->length() is the sum of the column widths, so this must follow the width changes
    // above. The frame is added once for each side.
    m_tree->setMinimumWidth(header->length() + 2 * m_tree->frameWidth());
    m_tree->setDragEnabled(false);
    m_tree->setContextMenuPolicy(Qt::NoContextMenu);
    m_tree->setHeaderHidden(false);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(m_startButton, &QPushButton::pressed, this, &UpDownloadDialog::start);
    m_byTime->setChecked(false);
    m_exportWidget->hide();
    m_hisDbPath.clear();
    // The range defaults to the last 24 hours. Both edits derive from one reading of the clock, so
    // they lie exactly one day apart.
    const QDateTime now = QDateTime::currentDateTime();
    m_end->setDateTime(now);
    m_start->setDateTime(now.addDays(-1));

    std::unique_ptr<QSettings> version = ProgramFolder::ini(QStringLiteral("version.ini"));
    // Only the exact text "true" shows the path field and the two buttons; a missing key or "True"
    // hides them. The date edits are unaffected, because they also limit a history upload.
    const bool exportShown = version->value(QStringLiteral("/history/export")).toString() == QLatin1String("true");
    m_path->setVisible(exportShown);
    m_openFile->setVisible(exportShown);
    m_export->setVisible(exportShown);
}

UpDownloadDialog::~UpDownloadDialog() = default;

// The tree owns the rows and may delete them, so the guarded pointers are tested and deleted rows
// are left out.
QList<UpDownloadItem *> UpDownloadDialog::items() const
{
    QList<UpDownloadItem *> rows;
    for (const QPointer<UpDownloadItem> &item : m_items) {
        if (item)
            rows << item.data();
    }
    return rows;
}

void UpDownloadDialog::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("UpDownloadDialog"));
    resize(736, 492);
    setStyleSheet(QStringLiteral("QTreeWidget{\n\toutline:0px;\n}"));
    setWindowTitle(tr("上下载"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(9, 9, 9, 15);

    m_tree = new TreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeWidget"));
    m_tree->setHeaderLabel(QStringLiteral("1"));
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setAlternatingRowColors(false);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_tree);

    auto *row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_byTime = new QRadioButton(tr("历史数据按时间导出"), this);
    m_byTime->setObjectName(QStringLiteral("radioButton_byTime"));
    m_byTime->setLayoutDirection(Qt::LeftToRight);
    row3->addWidget(m_byTime);
    row3->addStretch();
    auto *channel = new QLabel(tr("上下载通道： "), this);
    channel->setObjectName(QStringLiteral("label"));
    row3->addWidget(channel);
    m_tunnel = new QPushButton(tr("创建通道"), this);
    m_tunnel->setObjectName(QStringLiteral("pushButton_tunnel"));
    row3->addWidget(m_tunnel);
    layout->addLayout(row3);

    m_exportWidget = new QWidget(this);
    m_exportWidget->setObjectName(QStringLiteral("hisdataexportWidget"));
    auto *rowHis = new QHBoxLayout(m_exportWidget);
    rowHis->setObjectName(QStringLiteral("horizontalLayout_hisdata"));
    auto *label1 = new QLabel(tr("历史数据开始时间："), m_exportWidget);
    label1->setObjectName(QStringLiteral("label_1"));
    label1->setLayoutDirection(Qt::RightToLeft);
    label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowHis->addWidget(label1);
    m_start = new QDateTimeEdit(m_exportWidget);
    m_start->setObjectName(QStringLiteral("dateTimeEdit_start"));
    rowHis->addWidget(m_start);
    auto *label2 = new QLabel(tr("历史数据结束时间:"), m_exportWidget);
    label2->setObjectName(QStringLiteral("label_2"));
    label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowHis->addWidget(label2);
    m_end = new QDateTimeEdit(m_exportWidget);
    m_end->setObjectName(QStringLiteral("dateTimeEdit_end"));
    rowHis->addWidget(m_end);
    m_path = new QLineEdit(m_exportWidget);
    m_path->setObjectName(QStringLiteral("lineEdit_path"));
    rowHis->addWidget(m_path);
    m_openFile = new QPushButton(m_exportWidget);
    m_openFile->setObjectName(QStringLiteral("pushButton_openfile"));
    m_openFile->setMaximumWidth(30);
    m_openFile->setIcon(QIcon(QStringLiteral(":/image/3-1-btn-dot-list--_2X.png")));
    m_openFile->setIconSize(QSize(32, 32));
    m_openFile->setFlat(true);
    rowHis->addWidget(m_openFile);
    m_export = new QPushButton(tr("导出"), m_exportWidget);
    m_export->setObjectName(QStringLiteral("pushButton_export"));
    rowHis->addWidget(m_export);
    layout->addWidget(m_exportWidget);

    auto *row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout_2"));
    row2->addStretch();
    m_startButton = new QPushButton(tr("开始"), this);
    m_startButton->setObjectName(QStringLiteral("pushButtonStart"));
    m_startButton->setMinimumSize(150, 25);
    row2->addWidget(m_startButton);
    row2->addStretch();
    layout->addLayout(row2);

    // Connects the on_<object name>_<signal> slots by matching names. It has to run after the
    // child widgets exist and carry their names; renaming an object without its slot breaks the
    // connection with no compile error.
    QMetaObject::connectSlotsByName(this);
}

UpDownloadDialog *UpDownloadDialog::open(const QString &serialNumber)
{
    auto *dialog = new UpDownloadDialog(serialNumber, nullptr);
    dialog->setTopLevelStrategy(Widget::TopWhenActive);
    dialog->setTitleTag(serialNumber, QStringLiteral("(%1)"));
    if (!dialog->show(true, true, Widget::KeepExisting))
        return nullptr;
    return dialog;
}

// An operator counts from its creation in start() until handleTask() removes it, so the number
// includes operators that are registered but not yet started.
int UpDownloadDialog::runningTaskCount() const
{
    return m_tasks.size();
}

// Acts as a toggle: with operators in m_tasks it stops them and returns, otherwise it starts a new
// round from the rows' current choices.
void UpDownloadDialog::start()
{
    // Iterates over a copy, because stop() may lead to handleTask(), which removes entries from
    // m_tasks during the loop.
    const QList<QPointer<FileProcessOperator>> running = m_tasks;
    if (!running.isEmpty()) {
        for (const QPointer<FileProcessOperator> &op : running) {
            if (op)
                op->stop();
        }
        return;
    }
    // All rows are checked before any operator is created, so one row that fails checkFile()
    // prevents the whole round rather than leaving it half started.
    const QList<TreeItem *> rows = m_tree->getItems();
    for (TreeItem *row : rows) {
        auto *item = qobject_cast<UpDownloadItem *>(row);
        if (!item) {
            qWarning() << "UpDownloadDialog::start: The item is not a UpDownloadItem";
            return;
        }
        if (!item->checkFile())
            return;
    }
    QList<QPair<FileProcessOperator *, UpDownloadItem *>> created;
    for (TreeItem *row : rows) {
        auto *item = qobject_cast<UpDownloadItem *>(row);
        if (!item) {
            qWarning() << "UpDownloadDialog::start: The item is not a UpDownloadItem";
            continue;
        }
        // The mode is tested bit by bit, with download taking precedence. A row with neither bit
        // gets no operator and is skipped.
        const int mode = item->workingMode();
        const QString type = item->fileType().typeName();
        FileProcessOperator *op = nullptr;
        if (mode & UpDownloadItem::DownloadMode) {
            op = SendToDeviceOperator::create({m_sn}, type, item->fileName(), true);
        } else if (mode & UpDownloadItem::UploadMode) {
            // Both times stay 0 unless export by time is chosen; otherwise they are seconds since
            // the epoch taken from the two edits.
            uint startTime = 0;
            uint endTime = 0;
            if (m_byTime->isChecked()) {
                startTime = uint(m_start->dateTime().toSecsSinceEpoch());
                endTime = uint(m_end->dateTime().toSecsSinceEpoch());
            }
            op = ReceiveFromDeviceOperator::create(m_sn, type, item->fileName(), true, startTime, endTime);
            // Prepares the later CSV export by taking over the target path without a ".csv"
            // ending, so "D:/h.csv" becomes "D:/h". The export appends its own suffix to this
            // base, which would otherwise follow the old ending.
            if (type == QLatin1String("History") && m_sn.contains(QLatin1String("VL"))) {
                const QString path = item->fileName();
                m_path->setText(path.endsWith(QLatin1String(".csv")) ? path.left(path.size() - 4) : path);
                m_hisDbPath = m_path->text();
            }
        }
        if (!op)
            continue;
        // The operators are created without a parent. This ties those still alive to the dialog,
        // which deletes them when it is destroyed.
        op->setParent(this);
        connect(op, &FileProcessOperator::progress, item, &UpDownloadItem::setProgress);
        connect(op, &FileProcessOperator::message, item, &UpDownloadItem::setStatusText);
        connect(op, &FileProcessOperator::finished, this, &UpDownloadDialog::handleTask);
        m_tasks << op;
        created << qMakePair(op, item);
    }
    // Set before any operator starts. If they all finished inside start(), a later change here
    // would overwrite the restart text from handleTask().
    if (!m_tasks.isEmpty())
        m_startButton->setText(tr("取消"));
    // Starting is a separate pass because an operator may finish at once. Started in the loop
    // above, the first could empty m_tasks and emit allHandled() while later rows were still
    // waiting for their operators.
    for (const auto &pair : qAsConst(created)) {
        QPointer<FileProcessOperator> op(pair.first);
        if (op)
            op->start();
    }
}

// Removes a finished operator whether it succeeded, failed or was stopped. The one that empties
// the list makes the button ready for a new round and emits allHandled().
void UpDownloadDialog::handleTask(FileProcessOperator *op)
{
    const int index = m_tasks.indexOf(op);
    // A second finished signal from the same operator finds no entry and is ignored, so
    // allHandled() is not emitted twice for one round.
    if (index < 0) {
        qWarning() << "UpDownloadDialog::handleTask:The tasks has already handled";
        return;
    }
    m_tasks.removeAt(index);
    if (m_tasks.isEmpty()) {
        m_startButton->setText(tr("重新开始"));
        emit allHandled();
    }
}

// The date range and the export controls share one container, so they appear and disappear
// together.
void UpDownloadDialog::on_radioButton_byTime_clicked()
{
    m_exportWidget->setVisible(m_byTime->isChecked());
}

void UpDownloadDialog::on_pushButton_openfile_clicked()
{
    // Static, so the desktop folder is looked up once and reused by later calls.
    static const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    m_hisDbPath = FileDialogs::openFileName(this, QString(), desktop, QStringLiteral("*"));
    m_path->setText(m_hisDbPath);
}

void UpDownloadDialog::on_pushButton_export_clicked()
{
    // The text field decides, since the user may have edited the path after it was filled in by
    // start() or the file dialog. An empty field ends the export without a message.
    m_hisDbPath = m_path->text();
    qDebug() << "UpDownloadDialog m_hisDbPath == " << m_hisDbPath;
    if (m_hisDbPath.isEmpty())
        return;
    if (saveVLHisdatatocsv())
        MessageBox::warning(tr("历史数据库文件生成完成"), nullptr, QString());
    else
        MessageBox::warning(m_exportError, nullptr, QString());
}

// Runs in the calling thread and returns when the writer is done. Each handled failure leaves its
// text in m_exportError, which the export slot then shows.
bool UpDownloadDialog::saveVLHisdatatocsv()
{
    // Drops the text of an earlier attempt, so exportError() is empty after a success.
    m_exportError.clear();
    // Also refuses a directory. Testing here lets the user see a missing file reported differently
    // from one that exists but cannot be opened.
    if (!QFileInfo(m_hisDbPath).isFile()) {
        qWarning() << "UpDownloadDialog::saveVLHisdatatocsv database open error!" << "no such file";
        m_exportError = tr("历史数据库文件不存在：%1").arg(m_hisDbPath);
        return false;
    }
    ProgressDialog progress(tr("导出历史数据"), 0, VLHistoryWriter::TableCount, nullptr);
    progress.setModal(true);
    progress.setCancelButtonVisible(false);
    progress.setText(tr("正在导出历史数据"));
    progress.show(false, false, Widget::Plain);
    // The export blocks the event loop, so the dialog is painted by hand. User input is held back
    // to keep clicks from entering this method or start() again.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The copy keeps the file names on one base path even if m_hisDbPath changes while events are
    // processed.
    const QString base = m_hisDbPath;
    int done = 0;
    // The callback that names each output file also advances the progress. For base "D:/h" and n =
    // 1 it returns "D:/h_1.csv". It holds references to done and progress, so both must be
    // declared before the writer and outlive it.
    VLHistoryWriter writer(base, [base, &done, &progress](int n) {
        progress.setValue(qulonglong(++done), qulonglong(VLHistoryWriter::TableCount));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return base + QStringLiteral("_%1.csv").arg(n);
    });
    // The range of the two edits applies even when the by-time button is off, unlike in start().
    writer.setRange(m_start->dateTime().toString(QLatin1String(kTimeFormat)),
                    m_end->dateTime().toString(QLatin1String(kTimeFormat)));
    const VLHistoryWriter::Result result = writer.run();
    // Closed before the result is evaluated, so the modal progress window is gone when the caller
    // shows its message box.
    progress.close();
    switch (result) {
    case VLHistoryWriter::Done:
        return true;
    case VLHistoryWriter::OpenFailed:
        qWarning() << "UpDownloadDialog::saveVLHisdatatocsv database open error!" << writer.errorText();
        m_exportError = tr("历史数据库文件无法打开：%1").arg(m_hisDbPath);
        return false;
    case VLHistoryWriter::NoTables:
        m_exportError = tr("历史数据库文件中没有历史数据表：%1").arg(m_hisDbPath);
        return false;
    case VLHistoryWriter::Refused:
        qWarning() << "UpDownloadDialog::saveVLHisdatatocsv:" << m_hisDbPath << "is not exported:" << writer.errorText();
        m_exportError = tr("历史数据库文件已损坏，无法导出：%1").arg(m_hisDbPath);
        return false;
    // Files already written are removed, so that a failed export does not leave a partial set that
    // looks complete.
    case VLHistoryWriter::WriteFailed:
        for (const QString &file : writer.writtenFiles())
            QFile::remove(file);
        m_exportError = tr("无法写入CSV文件：%1").arg(writer.errorText());
        return false;
    }
    // Reached only by a result outside the cases above; m_exportError is then still empty.
    return false;
}

void UpDownloadDialog::on_pushButton_tunnel_clicked()
{
    VNCTunnelConnect *client = VNCTunnelConnect::getInstance();
    // A client with a nonzero status is stopped and started again before the mapping is made. With
    // status 0, or without a client, this step is skipped.
    if (client && client->StatusGet() != 0) {
        qDebug() << "UpDownloadDialog StatusGet() : " << client->StatusGet();
        TunnelKit::ClientStop();
        client->StarTunnel();
    }
    const QByteArray local("127.0.0.1:12345");
    // Removes an existing mapping on the local address first, so that a repeated press can claim
    // the same address again.
    TunnelKit::pgTunnelConnectLocalDelete("", local.constData());
    char buffer[64] = {};
    // Held in a named variable because constData() must stay valid during the call; the serial
    // number serves as the peer name.
    const QByteArray peer = m_sn.toLocal8Bit();
    const int result = TunnelKit::MappingAdd("", peer.constData(), 0, 0, local.constData(), local.constData(), buffer);
    // Zero means the mapping was made. Any other value is shown on the button as the error code,
    // and the button can be pressed again.
    if (result == 0)
        m_tunnel->setText(tr("创建成功"));
    else
        m_tunnel->setText(tr("失败:%1").arg(result));
}
