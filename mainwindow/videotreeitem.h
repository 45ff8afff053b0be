#pragma once

#include "devicetree/treeitem.h"
#include "mainwindow/videoinfo.h"

#include <memory>

class QLabel;
class QToolButton;

// One camera of a camera list: its kind icon, name and address, and the
// modify, delete and open actions. Changes and deletions go to the list
// window through the two signals.
class VideoTreeItem : public TreeItem
{
    Q_OBJECT

public:
    VideoTreeItem();
    explicit VideoTreeItem(const VideoInfo &info);
    ~VideoTreeItem() override;

    VideoInfo videoInfo() const;
    // Also takes the other camera row's camera, so a copy is never empty.
    TreeItem &operator=(const TreeItem &other) override;

    // The player of a kind (settings "videoPlayerVelmora" and "videoPlayer",
    // relative paths under the program folder).
    static QString playerPath(bool velmora);

    QLabel *labelVedio() const { return m_labelVedio; }
    QLabel *labelNickname() const { return m_labelNickname; }
    QLabel *labelData() const { return m_labelData; }
    QAction *actionModify() const { return m_actionModify; }
    QAction *actionDelete() const { return m_actionDelete; }
    QAction *actionOpenVideo() const { return m_actionOpenVideo; }

signals:
    void sndDeleteItem(VideoTreeItem *item);
    void sndModifyItem(const VideoInfo &oldInfo, const VideoInfo &newInfo);

public slots:
    void updateItem() override;
    void modifyVedio();
    void deleteVedio();
    void openVideo();
    void slotModifyItem(const QString &name, const QString &data, bool velmora);

private:
    VideoInfo m_videoInfo;
    QWidget *m_rowWidget = nullptr;
    QLabel *m_labelVedio = nullptr;
    QLabel *m_labelNickname = nullptr;
    QLabel *m_labelData = nullptr;
    QAction *m_actionModify = nullptr;
    QAction *m_actionDelete = nullptr;
    QAction *m_actionOpenVideo = nullptr;
};
