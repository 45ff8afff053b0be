#pragma once

// Loads a built driver library by file name and resolves its exports by name,
// as the PLC download channel does.

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <dlfcn.h>

namespace plcdrv {

inline QString driverPath(const QString &name)
{
    return QStringLiteral(PLCDRV_DIR "/") + name + QStringLiteral(".so");
}

inline QString vetchelPath() { return QStringLiteral(VETCHEL_PATH); }

// The six drivers in the order of their Parts, by file base name.
inline QStringList driverNames()
{
    return {QStringLiteral("VelTrx"), QStringLiteral("plcdrv_s7200"), QStringLiteral("plcdrv_h3u"),
            QStringLiteral("plcdrv_hxu"), QStringLiteral("plcdrv_xc"), QStringLiteral("plcdrv_xd")};
}

inline QByteArray hx(const char *hex) { return QByteArray::fromHex(hex); }

// CRC-16/MODBUS computed bit by bit, independent of the drivers' table.
inline quint16 crc16(const QByteArray &b)
{
    quint16 crc = 0xFFFF;
    for (char c : b) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

inline QByteArray withCrc(QByteArray b)
{
    const quint16 crc = crc16(b);
    b.append(char(crc & 0xFF)).append(char(crc >> 8));
    return b;
}

inline const QByteArray &lengthError()
{
    static const QByteArray e("lengthError");
    return e;
}

using SetPlcTypeFn = void (*)(const char *);
using GetPlcTestRequreFn = int (*)(QList<QByteArray> &, QByteArray &);
using RecvDataDownloadFn = QList<QByteArray> (*)(QByteArray &);
using FrameCheckFn = int (*)(QByteArray &);

// One loaded driver; the library stays loaded for the process, like the channel keeps it.
class Driver
{
public:
    explicit Driver(const QString &name = QString()) : m_lib(driverPath(name)) {}

    bool load()
    {
        if (!m_lib.load()) {
            m_error = m_lib.errorString();
            return false;
        }
        setPlcType = resolve<SetPlcTypeFn>("SetPlcType");
        getPlcTestRequre = resolve<GetPlcTestRequreFn>("GetPlcTestRequre");
        recvDataDownload = resolve<RecvDataDownloadFn>("RecvDataDownload");
        comBaudCheck = resolve<FrameCheckFn>("ComBaudCheck");
        recvDataCheck = resolve<FrameCheckFn>("RecvDataCheck");
        return setPlcType && getPlcTestRequre && recvDataDownload && comBaudCheck && recvDataCheck;
    }

    template<typename F>
    F resolve(const char *symbol)
    {
        QFunctionPointer f = m_lib.resolve(symbol);
        if (!f)
            m_error = QStringLiteral("missing export ") + QLatin1String(symbol);
        return reinterpret_cast<F>(f);
    }

    QString error() const { return m_error; }
    QString fileName() const { return m_lib.fileName(); }

    // The channel's steps.
    void setType(const QByteArray &text) { setPlcType(text.constData()); }
    QList<QByteArray> recv(QByteArray bytes) { return recvDataDownload(bytes); }
    int check(QByteArray frame) { return comBaudCheck(frame); }
    int answerCheck(QByteArray frame) { return recvDataCheck(frame); }

    // Asks for the test frames, then answers the first with `answer`.
    int passTest(const QByteArray &answer)
    {
        QList<QByteArray> list;
        QByteArray kind;
        if (getPlcTestRequre(list, kind) != 0 || list.isEmpty())
            return -1;
        QByteArray a = answer;
        return getPlcTestRequre(list, a);
    }

    SetPlcTypeFn setPlcType = nullptr;
    GetPlcTestRequreFn getPlcTestRequre = nullptr;
    RecvDataDownloadFn recvDataDownload = nullptr;
    FrameCheckFn comBaudCheck = nullptr;
    FrameCheckFn recvDataCheck = nullptr;

private:
    QLibrary m_lib;
    QString m_error;
};

// Loads the check library and resolves one export by name.
template<typename F>
F vetchelExport(const char *symbol)
{
    static QLibrary lib(vetchelPath());
    if (!lib.isLoaded() && !lib.load())
        return nullptr;
    return reinterpret_cast<F>(lib.resolve(symbol));
}

} // namespace plcdrv

Q_DECLARE_METATYPE(QList<QByteArray>)
