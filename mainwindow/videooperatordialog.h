#pragma once

#include "core/deviceinfo.h"
#include "mainwindow/videoinfo.h"
#include "widgets/kit/widget.h"

#include <QJsonArray>
#include <QList>

class QLabel;
class QPushButton;
class TreeWidget;
class VideoTreeItem;

// The cameras of one device: loads the device's camera list text, shows one
// camera row per camera, and after every add, change or delete sends the
// whole list back to the cloud. A text that cannot be read leaves the list
// read-only, so nothing overwrites it.
class VideoOperatorDialog : public Widget
{
    Q_OBJECT

public:
    explicit VideoOperatorDialog(QWidget *parent = nullptr);
    ~VideoOperatorDialog() override;

    // The device service's window for a device's camera list text.
    static VideoOperatorDialog *open(const QString &sn, const QString &cameraText);

    void setDeviceSn(const QString &sn);
    QString deviceSn() const { return m_deviceSn; }
    void setCameraObj(const QString &cameraObj);
    QString cameraObj() const { return m_cameraObj; }
    bool isReadOnly() const { return m_readOnly; }
    QJsonArray cameras() const { return m_array; }

    // The compact JSON of a camera list.
    static QString toText(const QJsonArray &array);
    static VideoInfo toVideoInfo(const QJsonValue &element);

    TreeWidget *treeWidget() const { return m_tree; }
    QPushButton *pushButtonAdd() const { return m_pushButtonAdd; }
    QLabel *labelMessage() const { return m_labelMessage; }

public slots:
    void updateItems(const DeviceInfo &info);
    void slotAddItem(const QString &name, const QString &data, bool velmora);
    void slotDeleteItem(VideoTreeItem *item);
    void slotModifyItem(const VideoInfo &oldInfo, const VideoInfo &newInfo);
    void on_pushButtonAdd_clicked();

private:
    VideoTreeItem *addRow(const VideoInfo &info);
    void send();
    void clearRows();
    bool refuseReadOnly();

    QString m_deviceSn;
    QString m_cameraObj;
    QJsonArray m_array;
    QList<VideoTreeItem *> m_rows;
    QList<VideoInfo> m_infos;
    bool m_readOnly = false;
    TreeWidget *m_tree = nullptr;
    QPushButton *m_pushButtonAdd = nullptr;
    QLabel *m_labelMessage = nullptr;
};
