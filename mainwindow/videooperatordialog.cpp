/*
 * Holds one device's cameras twice, as a JSON array for the cloud and as rows in a tree. A loaded
 * text is parsed into the array, and each element becomes a row. Signals from the add dialog and
 * from the rows come back to slots here, which change the array and then upload all of it. While
 * the loaded text is unreadable, a flag makes those slots return before they change anything.
 */
#include "mainwindow/videooperatordialog.h"

#include "cloud/deviceapi.h"
#include "devicetree/treewidget.h"
#include "mainwindow/videoadddevicedlg.h"
#include "mainwindow/videotreeitem.h"
#include "widgets/kit/messagebox.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The three keys are the ones toVideoInfo() reads back, so a change here needs the same change
// there and in sameCamera().
QJsonObject cameraObject(const QString &name, const QString &data, bool velmora)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("data"), data}, {QStringLiteral("velmora"), velmora}};
}

// Compares name and address but not the kind, so an entry is still found when its kind is what
// differs. An element that is not an object reads as two empty strings.
bool sameCamera(const QJsonValue &element, const QString &name, const QString &data)
{
    const QJsonObject object = element.toObject();
    return object.value(QLatin1String("name")).toString() == name && object.value(QLatin1String("data")).toString() == data;
}
} // namespace

VideoOperatorDialog::VideoOperatorDialog(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("VideoOperatorDialog"));
    resize(520, 369);
    setWindowTitle(tr("Video"));
    auto *layout = new QVBoxLayout(this);
    m_labelMessage = new QLabel(this);
    m_labelMessage->setObjectName(QStringLiteral("labelMessage"));
    m_labelMessage->setWordWrap(true);
    m_labelMessage->hide();
    layout->addWidget(m_labelMessage);
    m_tree = new TreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeWidget"));
    m_tree->setHeaderLabels({QStringLiteral("1")});
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setTextElideMode(Qt::ElideMiddle);
    // Only the camera rows' own actions: none of the base tree's entries.
    for (const QString &group : {TreeWidget::groupOperationsName(), TreeWidget::itemOperationsName(),
                                 TreeWidget::batchOperationsName(), TreeWidget::commonOperationsName()})
        m_tree->removeActions(group);
    layout->addWidget(m_tree);
    auto *row = new QHBoxLayout;
    m_pushButtonAdd = new QPushButton(tr("添加设备"), this);
    m_pushButtonAdd->setObjectName(QStringLiteral("pushButtonAdd"));
    m_pushButtonAdd->setMinimumWidth(100);
    row->addStretch();
    row->addWidget(m_pushButtonAdd);
    layout->addLayout(row);
    // Connects on_pushButtonAdd_clicked(), for which the button must already exist and have its
    // name.
    QMetaObject::connectSlotsByName(this);
    setupFrame(50, true, true, true, false);
}

// The tree is a child widget and still alive here; the base destructor deletes it only after this
// body has run.
VideoOperatorDialog::~VideoOperatorDialog()
{
    m_tree->clear(true);
}

VideoOperatorDialog *VideoOperatorDialog::open(const QString &sn, const QString &cameraText)
{
    auto *window = new VideoOperatorDialog;
    window->setTitleTag(sn, QStringLiteral("(%1)"));
    // Must precede setCameraObj(), which copies the serial into the info of each row it builds.
    window->setDeviceSn(sn);
    window->setCameraObj(cameraText);
    window->show(true, true, KeepExisting);
    return window;
}

void VideoOperatorDialog::setDeviceSn(const QString &sn)
{
    m_deviceSn = sn;
}

// One camera gives, for example, [{"data":"123","name":"Door","velmora":true}]; QJsonObject keeps
// its keys sorted.
QString VideoOperatorDialog::toText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Tolerates incomplete elements: a missing name or address becomes an empty string, and a kind
// that is missing or not a boolean counts as false. The serial is not in the JSON, so the caller
// fills it in.
VideoInfo VideoOperatorDialog::toVideoInfo(const QJsonValue &element)
{
    VideoInfo info;
    const QJsonObject object = element.toObject();
    info.name = object.value(QLatin1String("name")).toString();
    info.data = object.value(QLatin1String("data")).toString();
    info.isVelmora = object.value(QLatin1String("velmora")) == QJsonValue(true);
    return info;
}

// Rows, pointers and infos are emptied together, so m_rows keeps no pointer to a row the tree has
// given up.
void VideoOperatorDialog::clearRows()
{
    m_tree->clear(true);
    m_rows.clear();
    m_infos.clear();
}

void VideoOperatorDialog::setCameraObj(const QString &cameraObj)
{
    qDebug().noquote() << "cameraObj ==" << m_cameraObj << cameraObj;
    // m_cameraObj is the last text loaded, not the present state: edits made here leave it alone,
    // so a text that contains them counts as new and rebuilds the rows. An empty text on a fresh
    // window ends here too, which gives an empty list that can be edited.
    if (cameraObj == m_cameraObj)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(cameraObj.toUtf8(), &error);
    if (document.isNull()) {
        qDebug() << "VideoOperatorDialog::setCameraObj is not a json string!";
        // Any change would replace the unread text in the cloud.
        m_readOnly = true;
        clearRows();
        m_pushButtonAdd->setEnabled(false);
        m_labelMessage->setText(tr("摄像头列表无法读取，列表为只读，任何修改都不会保存"));
        m_labelMessage->show();
        return;
    }
    m_readOnly = false;
    m_pushButtonAdd->setEnabled(true);
    m_labelMessage->hide();
    m_cameraObj = cameraObj;
    // A document that is valid but holds an object at its top level is shown as a list without
    // cameras.
    m_array = document.isArray() ? document.array() : QJsonArray();
    if (!m_rows.isEmpty())
        clearRows();
    qDebug() << "jsonArray.size" << m_array.size();
    for (const QJsonValue &element : qAsConst(m_array)) {
        VideoInfo info = toVideoInfo(element);
        info.deviceSn = m_deviceSn;
        addRow(info);
    }
}

// Creates and connects the row but leaves m_array alone: setCameraObj() has filled it beforehand,
// and slotAddItem() appends to it itself.
VideoTreeItem *VideoOperatorDialog::addRow(const VideoInfo &info)
{
    m_infos.append(info);
    auto *row = new VideoTreeItem(info);
    connect(row, &VideoTreeItem::sndDeleteItem, this, &VideoOperatorDialog::slotDeleteItem);
    connect(row, &VideoTreeItem::sndModifyItem, this, &VideoOperatorDialog::slotModifyItem);
    m_rows.append(row);
    m_tree->addItem(row, QString(), -1);
    return row;
}

// Uploads the complete list, not a difference, so m_array must hold the finished change before
// this is called.
void VideoOperatorDialog::send()
{
    DeviceAPI::updateDeviceCamera(m_deviceSn, toText(m_array), FunSuccessAct(), FunFailedAct());
}

// Returns true when the caller has to stop. The disabled add button is not enough, because a
// dialog opened earlier can still deliver its signal after the list has become read-only.
bool VideoOperatorDialog::refuseReadOnly()
{
    if (!m_readOnly)
        return false;
    qWarning() << "VideoOperatorDialog: The camera list could not be read; nothing is changed";
    return true;
}

void VideoOperatorDialog::updateItems(const DeviceInfo &info)
{
    setCameraObj(info.camera());
}

void VideoOperatorDialog::on_pushButtonAdd_clicked()
{
    if (refuseReadOnly())
        return;
    auto *dialog = new VideoAddDeviceDlg(this);
    // No pointer to the dialog is kept; closing it frees it, and the entry arrives through
    // sendAddVideo.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("新增摄像头"));
    connect(dialog, &VideoAddDeviceDlg::sendAddVideo, this, &VideoOperatorDialog::slotAddItem);
    dialog->show(false, false, Plain);
}

void VideoOperatorDialog::slotAddItem(const QString &name, const QString &data, bool velmora)
{
    if (refuseReadOnly())
        return;
    const QJsonObject object = cameraObject(name, data, velmora);
    // Compares the whole object, kind included. With Door/123/true in the list, the same three
    // values are refused, while Door/123/false is accepted as another camera.
    if (m_array.contains(object)) {
        // A row for it would not be stored.
        MessageBox::warning(tr("该摄像头已存在"), this, QString());
        return;
    }
    VideoInfo info;
    info.name = name;
    info.data = data;
    info.isVelmora = velmora;
    info.deviceSn = m_deviceSn;
    addRow(info);
    qDebug().noquote() << " VideoOperatorDialog::slotAddItem ui->treeWidget->addItem(videoItem) " << name;
    m_array.append(object);
    qDebug().noquote() << "VideoOperatorDialog::slotAddItem " << toText(m_array);
    send();
}

void VideoOperatorDialog::slotDeleteItem(VideoTreeItem *item)
{
    if (!item || refuseReadOnly())
        return;
    const VideoInfo info = item->videoInfo();
    for (int i = 0; i < m_array.size(); ++i) {
        // Only the first match goes: deleting A from [A, B, A] leaves [B, A].
        if (sameCamera(m_array.at(i), info.name, info.data)) {
            m_array.removeAt(i);
            break;
        }
    }
    send();
    // The pointer leaves m_rows before the tree gives up the row.
    m_rows.removeAll(item);
    m_tree->removeItem(item, true);
}

void VideoOperatorDialog::slotModifyItem(const VideoInfo &oldInfo, const VideoInfo &newInfo)
{
    if (refuseReadOnly())
        return;
    const QJsonObject object = cameraObject(newInfo.name, newInfo.data, newInfo.isVelmora);
    // An edit that changed nothing, or that equals another camera in the list, ends here without
    // an upload.
    if (m_array.contains(object)) {
        qDebug().noquote() << "_jsonArray.at(i) == QJsonValue(jsonObj) "
                           << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        return;
    }
    for (int i = 0; i < m_array.size(); ++i) {
        if (sameCamera(m_array.at(i), oldInfo.name, oldInfo.data)) {
            m_array.removeAt(i);
            // The changed camera moves to the end of the array: with A changed to C, [A, B]
            // becomes [B, C]. The order of the rows in the tree is not touched.
            m_array.append(object);
        }
    }
    send();
}
