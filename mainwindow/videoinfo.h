#pragma once

#include <QMetaType>
#include <QString>

// One camera of a device: its name, its address (the P2P camera ID of the
// maker's own kind, else an RTMP address), its kind and its device.
struct VideoInfo
{
    QString name;
    QString data;
    bool isVelmora = false;
    QString deviceSn;

    bool operator==(const VideoInfo &other) const
    {
        return name == other.name && data == other.data && isVelmora == other.isVelmora
            && deviceSn == other.deviceSn;
    }
    bool operator!=(const VideoInfo &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(VideoInfo)
