/*
 * Shows one camera as a tree row and starts the player for it. updateItem() builds the widgets on
 * its first run and afterwards just refreshes them from m_videoInfo. Each button triggers an
 * action, and the actions lead to the modify, delete and open slots. An edit comes back from the
 * dialog to slotModifyItem(), which reports old and new values before taking them over; a deletion
 * is merely reported, and the receiver removes the row. Opening picks the player by kind and
 * passes it the camera's address.
 */
#include "mainwindow/videotreeitem.h"

#include "core/ostrelconfiguremanager.h"
#include "core/programfolder.h"
#include "mainwindow/edition.h"
#include "mainwindow/videoadddevicedlg.h"
#include "platform/processes.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>
#include <QTreeWidgetItem>

namespace {
// border-image scales the picture to the label, so the icon fills the label whatever the size of
// the file.
const char *const kVelmoraStyle = "border-image: url(:/image/video_velmora.png);";
const char *const kDefaultStyle = "border-image: url(:/image/video_default.png);";

// The button only forwards clicks to the action, so both ways of triggering it run the same slot.
// The tool tip is copied from the action's text once, at creation. The "..." shows only if the
// icon cannot be loaded.
QToolButton *rowButton(QWidget *parent, const char *name, const char *icon, QAction *action)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setFixedSize(42, 42);
    button->setIconSize(QSize(42, 42));
    button->setText(QStringLiteral("..."));
    button->setToolTip(action->text());
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    return button;
}
} // namespace

// Creates no widgets. Until updateItem() has run, the label and action getters return null.
VideoTreeItem::VideoTreeItem() = default;

// Inside a constructor the virtual call reaches this class's updateItem(), not an override in a
// subclass.
VideoTreeItem::VideoTreeItem(const VideoInfo &info)
    : m_videoInfo(info)
{
    updateItem();
}

VideoTreeItem::~VideoTreeItem() = default;

VideoInfo VideoTreeItem::videoInfo() const
{
    return m_videoInfo;
}

TreeItem &VideoTreeItem::operator=(const TreeItem &other)
{
    TreeItem::operator=(other);
    // The cast gives null for another kind of row, and then only the base part is copied.
    if (auto *camera = qobject_cast<const VideoTreeItem *>(&other)) {
        m_videoInfo = camera->m_videoInfo;
        // A row without widgets needs no refresh, as its first updateItem() reads m_videoInfo
        // anyway.
        if (m_rowWidget)
            updateItem();
    }
    return *this;
}

// The setting wins over the built-in fallback. An absolute path is taken as it is; a relative one
// such as "tools/../x.exe" ends up as x.exe directly in the program folder, since cleanPath()
// resolves the "..".
QString VideoTreeItem::playerPath(bool velmora)
{
    const QString key = velmora ? QStringLiteral("videoPlayerVelmora") : QStringLiteral("videoPlayer");
    const QString fallback = velmora ? QStringLiteral("videoplayer/doVuveVirozOradez.exe")
                                     : QStringLiteral("videoplayer/video-player.exe");
    const QString path = OstrelConfigureManager::instance()->getData(key, false, fallback).toString();
    if (QFileInfo(path).isAbsolute())
        return QDir::cleanPath(path);
    return QDir::cleanPath(ProgramFolder::filePath(path));
}

void VideoTreeItem::updateItem()
{
    // insertWidget() below leads back into this method. By then m_rowWidget is set, so the nested
    // call skips the building and only refreshes; otherwise it would build a second row inside the
    // first.
    if (!m_rowWidget) {
        initShellResources();
        ensureItem();
        m_rowWidget = new QWidget;
        m_rowWidget->setObjectName(QStringLiteral("VideoTreeItem"));
        // The row and its own widgets only: a tool tip shown from the row
        // takes the row's sheet and would be see-through (black without a
        // compositor) under a rule for every widget.
        m_rowWidget->setStyleSheet(QStringLiteral(
            "QWidget#VideoTreeItem, QWidget#VideoTreeItem QLabel, QWidget#VideoTreeItem QToolButton"
            "{background-color: transparent;}"));
        // The row widget is the parent of the three actions, so they are deleted together with it.
        m_actionModify = new QAction(tr("修改信息"), m_rowWidget);
        m_actionModify->setObjectName(QStringLiteral("actionModify"));
        m_actionDelete = new QAction(tr("删除设备"), m_rowWidget);
        m_actionDelete->setObjectName(QStringLiteral("actionDelete"));
        m_actionOpenVideo = new QAction(tr("打开设备"), m_rowWidget);
        m_actionOpenVideo->setObjectName(QStringLiteral("actionOpenVideo"));

        auto *grid = new QGridLayout(m_rowWidget);
        m_labelVedio = new QLabel(m_rowWidget);
        m_labelVedio->setObjectName(QStringLiteral("labelVedio"));
        m_labelVedio->setMinimumSize(48, 48);
        m_labelNickname = new QLabel(m_rowWidget);
        m_labelNickname->setObjectName(QStringLiteral("labelNickname"));
        // A camera's name and address come from the server.
        m_labelNickname->setTextFormat(Qt::PlainText);
        m_labelNickname->setFont(QFont(QStringLiteral("Arial"), 12));
        m_labelNickname->setFrameShape(QFrame::NoFrame);
        m_labelData = new QLabel(m_rowWidget);
        m_labelData->setObjectName(QStringLiteral("labelData"));
        m_labelData->setTextFormat(Qt::PlainText);
        m_labelData->setFont(QFont(QStringLiteral("Arial"), 10));
        // Icon, buttons and spacer span both text rows. The expanding spacer in the last column
        // takes up spare width, which keeps the rest together on the left.
        grid->addWidget(m_labelVedio, 0, 0, 2, 1);
        grid->addWidget(m_labelNickname, 0, 1);
        grid->addWidget(m_labelData, 1, 1);
        grid->addWidget(rowButton(m_rowWidget, "toolButtonEdit", ":/image/btn_modify_enabled.png", m_actionModify), 0, 2, 2, 1);
        grid->addWidget(rowButton(m_rowWidget, "toolButtonDelete", ":/image/btn_delete_enabled.png", m_actionDelete), 0, 3, 2, 1);
        grid->addWidget(rowButton(m_rowWidget, "toolButtonOpen", ":/image/btn_open_video.png", m_actionOpenVideo), 0, 4, 2, 1);
        grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 5, 2, 1);

        // Labels first: inserting attaches the row, which runs this again.
        m_labelNickname->setText(m_videoInfo.name);
        m_labelData->setText(m_videoInfo.data);
        m_labelVedio->setStyleSheet(QLatin1String(m_videoInfo.isVelmora ? kVelmoraStyle : kDefaultStyle));
        insertWidget(m_rowWidget, -1);
        // SLOT() names are matched at run time: renaming one of these slots still compiles but
        // leaves its action without effect.
        addAction(m_actionModify, this, SLOT(modifyVedio()));
        addAction(m_actionDelete, this, SLOT(deleteVedio()));
        addAction(m_actionOpenVideo, this, SLOT(openVideo()));
    }
    // Covers a call that arrives when the row widget exists but its labels do not yet.
    if (!m_labelNickname)
        return;
    m_labelNickname->setText(m_videoInfo.name);
    m_labelData->setText(m_videoInfo.data);
    m_labelVedio->setStyleSheet(QLatin1String(m_videoInfo.isVelmora ? kVelmoraStyle : kDefaultStyle));
}

// The dialog has no parent and frees itself on closing. Should the row be destroyed first, Qt
// drops the connection, and a later OK no longer reaches it.
void VideoTreeItem::modifyVedio()
{
    auto *dialog = new VideoAddDeviceDlg;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("修改摄像头"));
    dialog->setData(m_videoInfo.name, m_videoInfo.data, m_videoInfo.isVelmora);
    connect(dialog, &VideoAddDeviceDlg::sendAddVideo, this, &VideoTreeItem::slotModifyItem);
    dialog->show(false, false, Widget::Plain);
}

void VideoTreeItem::slotModifyItem(const QString &name, const QString &data, bool velmora)
{
    VideoInfo changed;
    changed.name = name;
    changed.data = data;
    changed.isVelmora = velmora;
    // Sent while m_videoInfo still has the old values, because the list window finds its entry by
    // the old name and address. The serial in the new info is left empty.
    emit sndModifyItem(m_videoInfo, changed);
    // Assigned one by one rather than from the new info as a whole, so that the row keeps its
    // device serial.
    m_videoInfo.name = name;
    m_videoInfo.data = data;
    m_videoInfo.isVelmora = velmora;
    updateItem();
}

void VideoTreeItem::deleteVedio()
{
    // The list window takes the row out of its tree during this emit, so nothing after it may use
    // the row.
    emit sndDeleteItem(this);
}

void VideoTreeItem::openVideo()
{
    qDebug() << " VideoTreeItem::openVideo()";
    const QString player = playerPath(m_videoInfo.isVelmora);
    qDebug().noquote() << "video ===" << player;
    const QFileInfo file(player);
    // False for a folder as well as for a missing file.
    if (!file.isFile()) {
        MessageBox::error(tr("摄像头插件缺失，若需使用，请重新安装程序"), nullptr, QString());
        return;
    }
    // The address is the player's only argument; one that looks like an
    // option is not passed.
    if (m_videoInfo.data.startsWith(QLatin1Char('-'))) {
        MessageBox::error(tr("摄像头地址不能以“-”开头"), nullptr, QString());
        return;
    }
    // The player gets this program's current folder as its working folder, not the folder its own
    // file lies in.
    const QString workPath = QDir::current().absolutePath();
    qDebug().noquote() << "workPath ===" << workPath;
    if (!Processes::startDetached(file.absoluteFilePath(), QStringList{m_videoInfo.data}, workPath))
        MessageBox::error(tr("摄像头程序无法启动：%1").arg(file.absoluteFilePath()), nullptr, QString());
}
