/*
 * Shows folders and cloud files as rows and turns picked or dropped local files into uploads. Only
 * file rows are entered in m_fileItems, so a row missing there counts as a folder. Picked and
 * dropped files both go through addLocalFile, which adds a row and then gives m_uploads an
 * operator whose messages are written into that row. The cloud path has to be set beforehand,
 * because it is copied into each file's record at that moment. Menu, drag and drop all depend on
 * m_enableUpload.
 */
#include "transfer/filelistwidget.h"

#include "cloud/sendfiletocloundoperator.h"
#include "widgets/kit/filedialogs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

namespace {

// One folder shared by all lists in the process, starting at the desktop and remembered until the
// program ends.
QString &lastUploadFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return folder;
}

} // namespace

FileListWidget::FileListWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(5);
    setHeaderLabels({tr("文件名"), tr("创建时间"), tr("文件大小"), tr("状态/类型"), tr("文件描述")});
    auto *action = new QAction(tr("上传文件"), this);
    addAction(action);
    connect(action, &QAction::triggered, this, &FileListWidget::onUploadFile);
    // This policy sends right-clicks to contextMenuEvent, which checks m_enableUpload;
    // ActionsContextMenu would show the action without that check.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &FileListWidget::onItemDoubleClicked);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setSectionResizeMode(QHeaderView::Stretch);
}

FileListWidget::~FileListWidget() = default;

bool FileListWidget::isUploading() const
{
    return m_uploads.hasOper();
}

// Uploads are stopped and the map is emptied before the rows go, since m_fileItems is keyed by row
// pointers that clear() makes invalid.
void FileListWidget::clearFiles()
{
    m_uploads.stopAllOper();
    m_fileItems.clear();
    clear();
}

// The row is left out of m_fileItems, which is what makes a double-click on it ask for a folder.
QTreeWidgetItem *FileListWidget::addFolder(const QString &name)
{
    auto *item = new QTreeWidgetItem(QStringList{name, QString(), QString(), tr("文件夹")});
    item->setIcon(0, QFileIconProvider().icon(QFileIconProvider::Folder));
    addTopLevelItem(item);
    return item;
}

// Exactly 1024 is not divided: 1024 bytes give "1024.00 B", 1536 give "1.50 KB". Beyond the last
// unit the number just grows, still in TB.
QString FileListWidget::sizeText(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value > 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QTreeWidgetItem *FileListWidget::addCloundFile(const CloundFileInfo &info)
{
    const QString time = QDateTime::fromSecsSinceEpoch(info.createTime()).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    auto *item = new QTreeWidgetItem(
        QStringList{info.fileName(), time, sizeText(info.fileSize()), info.type(), info.fileDescription()});
    addTopLevelItem(item);
    m_fileItems.insert(item, info);
    // The icon provider is given a real file, an empty temporary one whose name ends in the cloud
    // file's name, so that the extension can pick the icon. The file is removed when temp goes out
    // of scope.
    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/XXXXXX_") + info.fileName());
    if (!temp.open())
        qWarning() << "FileListWidget::addCloundFile: Failed to open temp file" << temp.fileName();
    item->setIcon(0, QFileIconProvider().icon(QFileInfo(temp.fileName())));
    return item;
}

bool FileListWidget::fileInfo(QTreeWidgetItem *item, CloundFileInfo *info) const
{
    auto it = m_fileItems.constFind(item);
    if (it == m_fileItems.constEnd())
        return false;
    if (info)
        *info = it.value();
    return true;
}

QTreeWidgetItem *FileListWidget::addLocalFile(const QString &localFile, bool upload)
{
    CloundFileInfo info;
    info.fromLocalFile(localFile);
    info.setCloudPath(m_cloudPath);
    QTreeWidgetItem *item = addCloundFile(info);
    if (!upload)
        return item;
    // With uploads off the row still stays in the list; only the operator is left out.
    if (!m_enableUpload) {
        qWarning() << "FileListWidget::addLocalFile: Failed to upload as it's forbidden, you can enable it by setEnableUpload";
        return item;
    }
    auto *oper = new SendFileToCloundOperator(info, nullptr);
    oper->setShowErrorMessage(false);
    QPointer<FileListWidget> self(this);
    // A message may come after the list or the row is gone. self covers the list; for the row,
    // indexOfTopLevelItem only compares pointers, so a deleted one is noticed before setText would
    // use it.
    connect(oper, &BusinessOperator::message, oper, [self, item](const QString &text) {
        if (!self || self->indexOfTopLevelItem(item) < 0) {
            qWarning() << "FileListWidget::addFile-updateStatus:Failed to update item status as the item has been deleted";
            return;
        }
        item->setText(3, text);
    }, Qt::DirectConnection);
    m_uploads.addOper(oper, true);
    return item;
}

void FileListWidget::onUploadFile()
{
    const QStringList files = FileDialogs::openFileNames(this, tr("选取上传文件"), lastUploadFolder(), m_filter);
    for (const QString &file : files)
        addLocalFile(file, true);
    // An empty selection leaves the remembered folder as it was.
    if (!files.isEmpty()) {
        QString last = files.last();
        last.replace(QLatin1Char('/'), QLatin1Char('\\'));
        lastUploadFolder() = last.left(last.lastIndexOf(QLatin1Char('\\')));
    }
}

void FileListWidget::onItemDoubleClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    if (!item) {
        qWarning() << "FileListWidget::onItemDoubleClicked: item is null";
        return;
    }
    CloundFileInfo info;
    if (!fileInfo(item, &info)) {
        emit folderOpenRequest(item->text(0));
        return;
    }
    emit fileDoubleClicked(info);
}

void FileListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_enableUpload)
        return;
    QMenu menu(this);
    menu.setWindowOpacity(0.95);
    menu.addActions(actions());
    menu.exec(viewport()->mapToGlobal(event->pos()));
}

void FileListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_enableUpload && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class judges a drag by the model's own MIME types and would refuse files, so the test
// from dragEnterEvent is repeated here.
void FileListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_enableUpload && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListWidget::dropEvent(QDropEvent *event)
{
    if (!m_enableUpload) {
        event->ignore();
        return;
    }
    // Each URL gets its own row and upload. The base class is not called, so the view inserts
    // nothing itself.
    for (const QUrl &url : event->mimeData()->urls())
        addLocalFile(url.toLocalFile(), true);
    event->acceptProposedAction();
}
