/*
 * Each folder goes by two paths here: a display path, whose first segment is a file type's display
 * name, and a cloud path, whose first segment is its type name. Making a tree row current requests
 * that type's listing; the reply adds rows for new folders, stores the files under their cloud
 * paths and refills the right-hand list for the current row. Opening a folder on the right goes
 * back through the tree, whose current row decides what is listed. m_pathFiles holds both kinds of
 * path: cloud paths with their files, display paths as a mark that a row was added.
 */
#include "transfer/cloundfilewidget.h"

#include "transfer/filelistwidget.h"
#include "transfer/filepathtreewidget.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Order counts: the same files in another order are reported as different.
bool sameFiles(const QList<CloundFileInfo> &a, const QList<CloundFileInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i)))
            return false;
    }
    return true;
}

} // namespace

CloundFileWidget::CloundFileWidget(const QList<FileType> &fileTypes, int flags, const QString &title, QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("CloundFileWidget"));
    resize(715, 515);
    setWindowTitle(tr("云文件"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    m_tree = new FilePathTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeWidgetPath"));
    m_tree->setHeaderHidden(true);
    m_list = new FileListWidget(this);
    m_list->setObjectName(QStringLiteral("treeWidgetFileList"));
    m_list->setDragEnabled(false);
    m_list->setDefaultDropAction(Qt::CopyAction);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(true);
    m_list->header()->setSortIndicatorShown(false);
    row->addWidget(m_tree, 2);
    row->addWidget(m_list, 5);
    layout->addLayout(row);
    // The # selectors match the object names set above, so renaming a view there costs it its
    // background and padding.
    setStyleSheet(QStringLiteral(
        "QTreeWidget{border:none;outline:0px;}"
        "#treeWidgetFileList{background:rgb(255,255,255);border-bottom-right-radius:5px;}"
        "#treeWidgetPath{background:rgb(240,240,241);border-bottom-left-radius:5px;padding-top:25px;}"
        "QAbstractItemView{show-decoration-selected:1;}"
        "QAbstractItemView::item{height:28px;}"));
    setupFrame(50, true, true, true, false);

    // Needs m_list to exist. With the default flags of 0 this switches uploads off, although
    // FileListWidget itself starts with them on.
    setFlags(flags);
    if (!title.isEmpty())
        setWindowTitle(title);
    m_tree->clear();
    if (fileTypes.isEmpty())
        qWarning() << "CloundFileWidget::CloundFileWidget: File type list is empty";
    // Two types with the same display name share one row, and the later one replaces the earlier
    // in m_fileTypes.
    for (const FileType &type : fileTypes) {
        m_fileTypes.insert(type.displayName(), type);
        addShowPath(type.displayName());
    }
    if (m_tree->topLevelItemCount() > 0)
        m_tree->topLevelItem(0)->setSelected(true);
    m_list->header()->show();
    // Connected once the rows are in place, so filling the tree sends no requests; the first
    // listing is asked for below, with an empty type name.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CloundFileWidget::onFilePathChanged);
    connect(m_list, &FileListWidget::folderOpenRequest, this, &CloundFileWidget::onFolderOpenRequest);
    connect(m_list, &FileListWidget::fileDoubleClicked, this, &CloundFileWidget::onFileDoubleClicked);
    requestFileInfos(QString());
}

CloundFileWidget::~CloundFileWidget()
{
    // The operator is created without a parent, so it is not deleted along with this widget and
    // has to be stopped here. m_listOper is a QPointer and reads null once the operator is gone.
    if (m_listOper)
        m_listOper->stop();
}

void CloundFileWidget::setFlags(int flags)
{
    m_flags = flags;
    // Flags 3 allow both picking and uploads, flags 1 picking alone.
    m_list->setEnableUpload(flags & 2);
}

// The files come back through the success signal, in onFileInfosUpdate. An earlier operator that
// still exists is stopped first, since m_listOper can follow only one.
void CloundFileWidget::requestFileInfos(const QString &typeName)
{
    if (m_listOper)
        m_listOper->stop();
    auto *oper = new ListCloundFileOper(typeName, nullptr);
    m_listOper = oper;
    connect(oper, &ListCloundFileOper::success, this, &CloundFileWidget::onFileInfosUpdate);
    oper->setShowErrorMessage(false);
    oper->start();
}

void CloundFileWidget::addShowPath(const QString &showPath)
{
    if (showPath.isEmpty()) {
        qWarning() << "CloundFileWidget::addShowPath:can't add a empty showPath";
        return;
    }
    // Rows the tree creates on the way to a deeper path are not recorded here: after "D/a/b", a
    // later "D/a" passes this test and is then turned down by addItem, which already has the row.
    if (m_pathFiles.contains(showPath))
        return;
    m_pathFiles.insert(showPath, {});
    m_tree->addItem(showPath);
}

void CloundFileWidget::onFileInfosUpdate(const FilesMap &files)
{
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        for (const CloundFileInfo &info : it.value()) {
            // The row is added before the files are stored. Where a display name and its type name
            // are the same text, storing first would make the folder look known and it would get
            // no row.
            if (!m_pathFiles.contains(info.cloudPath()))
                addShowPath(toShowPath(info.cloudPath()));
            // The list belongs to the whole folder, so its first file stores it and the comparison
            // spares the other files the same insert.
            if (!sameFiles(m_pathFiles.value(it.key()), it.value()))
                m_pathFiles.insert(it.key(), it.value());
        }
    }
    updateFileList();
}

// Refills the list from the stored files without a new request. Clearing comes first and also
// stops the list's uploads; sub-folders are placed above files.
void CloundFileWidget::updateFileList()
{
    m_list->clearFiles();
    for (const QString &name : m_tree->getChildrenPath(m_tree->currentItem()))
        m_list->addFolder(name);
    // Files uploaded from now on take this path, so it has to follow the row being shown.
    m_list->setCloudPath(currentCloudPath());
    m_list->setFilter(m_fileTypes.value(currentRootPath(), FileType(FileType::Undefined)).filter());
    for (const CloundFileInfo &info : m_pathFiles.value(currentCloudPath()))
        m_list->addCloundFile(info);
}

QString CloundFileWidget::currentPath() const
{
    return m_tree->getItemPath(m_tree->currentItem());
}

QString CloundFileWidget::currentRootPath() const
{
    return currentPath().section(QLatin1Char('/'), 0, 0);
}

QString CloundFileWidget::currentFileType() const
{
    const QString root = currentRootPath();
    if (!m_fileTypes.contains(root)) {
        qWarning() << "CloundFileWidget::currentFileType: The file type is not in the map" << root;
        return QString();
    }
    return m_fileTypes.value(root, FileType(FileType::Undefined)).typeName();
}

// Swaps the first segment of the current path for the type name. If the display name "D" stands
// for the type "T", the row "D/a/b" gives "T/a/b" and the row "D" gives "T".
QString CloundFileWidget::currentCloudPath() const
{
    const QString type = currentFileType();
    const QString path = currentPath();
    const int slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? type : type + path.mid(slash);
}

// Scans the values, because the hash is keyed by display name. An unknown type gives an empty
// string.
QString CloundFileWidget::showPathOfType(const QString &typeName) const
{
    for (auto it = m_fileTypes.constBegin(); it != m_fileTypes.constEnd(); ++it) {
        if (it.value().typeName() == typeName)
            return it.key();
    }
    return QString();
}

// An unknown type without a folder part becomes an empty string, which addShowPath refuses.
QString CloundFileWidget::toShowPath(const QString &cloudPath) const
{
    const int slash = cloudPath.indexOf(QLatin1Char('/'));
    return showPathOfType(slash < 0 ? cloudPath : cloudPath.left(slash)) + (slash < 0 ? QString() : cloudPath.mid(slash));
}

QString CloundFileWidget::typeOfShowPath(const QString &showPath) const
{
    return m_fileTypes.value(showPath, FileType(FileType::Undefined)).typeName();
}

// typeOfShowPath looks up a bare display name, so the folder part is cut off first and put back
// afterwards, slash included.
QString CloundFileWidget::toCloudPath(const QString &showPath) const
{
    const int slash = showPath.indexOf(QLatin1Char('/'));
    return typeOfShowPath(slash < 0 ? showPath : showPath.left(slash)) + (slash < 0 ? QString() : showPath.mid(slash));
}

// The list is not touched here; it is refilled when the reply reaches onFileInfosUpdate.
void CloundFileWidget::onFilePathChanged()
{
    const QString type = currentFileType();
    if (type.isEmpty()) {
        qWarning() << "CloundFileWidget::onFilePathChanged: current file type is invalid";
        return;
    }
    requestFileInfos(type);
}

void CloundFileWidget::onFolderOpenRequest(const QString &name)
{
    const QString path = currentPath();
    if (path.isEmpty()) {
        qWarning() << "UploadFileWidget::onFolderOpenRequest: Current path is empty, can't open folder" << name;
        return;
    }
    // Making the row current fires currentItemChanged, which requests the listing through
    // onFilePathChanged. A name without a row is ignored.
    if (QTreeWidgetItem *item = m_tree->getPathItem(path + QLatin1Char('/') + name))
        m_tree->setCurrentItem(item);
}

void CloundFileWidget::onFileDoubleClicked(const CloundFileInfo &info)
{
    if (!(m_flags & 1))
        return;
    // Stored before the signal and accept(), so that slots can already read selectedFile().
    m_selectedFileId = info.fileId();
    m_selectedFile = info;
    emit fileGot(info);
    accept();
}

// Reads a line with a count, then that many model lines, and turns each into a "series/model"
// path. "AB-12(x)" is cut at the bracket to "AB-12", and the text before the hyphen makes the
// series, so the result is "AB系列/AB-12". Blank lines are skipped, and lines beyond the count are
// not read.
QStringList CloundFileWidget::loadModelPaths(const QString &filePath) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    auto nextLine = [&in](QString *line) {
        while (!in.atEnd()) {
            *line = in.readLine().trimmed();
            if (!line->isEmpty())
                return true;
        }
        return false;
    };
    QString line;
    if (!nextLine(&line))
        return {};
    // toInt() gives 0 for text that is not a number, so a bad count line also ends in an empty
    // result.
    const int count = line.toInt();
    if (count < 1)
        return {};
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // A file with fewer lines than its count gives no paths at all, not the ones read so far.
        if (!nextLine(&line)) {
            qWarning() << "reach the end of the file";
            return {};
        }
        const QString model = line.section(QLatin1Char('('), 0, 0);
        const QString series = model.section(QLatin1Char('-'), 0, 0) + tr("系列");
        paths << series + QLatin1Char('/') + model;
    }
    return paths;
}

CloundConfigurationFileWidget::CloundConfigurationFileWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CloundConfigurationFileWidget"));
    resize(640, 480);
    setWindowTitle(tr("Form"));
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeWidgetList"));
    m_tree->setHeaderHidden(true);
    m_tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_tree->setMaximumWidth(140);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget{border:none;background:rgb(240,240,241);outline:0px;padding-top:25px;"
                                         "show-decoration-selected:1;}QTreeWidget::item{height:28px;}"));
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidgetFileList"));
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({tr("文件名"), tr("创建时间"), tr("文件描述")});
    m_table->verticalHeader()->setDefaultSectionSize(30);
    layout->addWidget(m_tree);
    layout->addWidget(m_table);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    // The rows are created empty; filling them is left to users of fileTable().
    m_table->setRowCount(200);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

CloundConfigurationFileWidget::~CloundConfigurationFileWidget() = default;
