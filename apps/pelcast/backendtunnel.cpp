/*
 * Puts one shared object in front of the tunnel kit and also finds and starts a VNC viewer. The
 * first getInstance call creates the object and starts the tunnel; after that the mapping calls go
 * straight to the kit and hand back its result codes. restartTunnel stops the client, waits and
 * starts it again on the calling thread. openVncViewer searches the executable path and known
 * folders, then either starts what it found with the stored address or offers download pages.
 */
#include "apps/pelcast/backendtunnel.h"

#include "core/applicationconfigmanager.h"
#include "platform/tunnelkit.h"
#include "tunnel/vnctunnelconnect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

namespace Pelcast {

namespace {
// ConnectAddHmi uses this for both ends of the mapping, ConnectDelPassThrough for the local end.
const char *const PassThrough = "127.0.0.1:7540";

// Replaces the real drives in the viewer search. An empty list means no replacement.
QStringList &rootsOverride()
{
    static QStringList roots;
    return roots;
}

// A folder that bears the viewer's name is not accepted.
bool isFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString setting(const char *key, const char *fallback)
{
    return ApplicationConfigManager::instance()
        ->getData(QLatin1String(key), false, QLatin1String(fallback))
        .toString();
}
} // namespace

// The leading :: selects the global class of the same name; inside this namespace the plain name
// would mean the wrapper itself.
VNCTunnelConnect::VNCTunnelConnect(QObject *parent) : QObject(parent), kit(new ::VNCTunnelConnect) {}

VNCTunnelConnect::~VNCTunnelConnect() = default;

// The result of the first start is not passed on, so a caller that depends on a running client has
// to ask StatusGet, as the port mapping does.
VNCTunnelConnect *VNCTunnelConnect::getInstance()
{
    static VNCTunnelConnect *instance = nullptr;
    if (!instance) {
        instance = new VNCTunnelConnect;
        instance->StarTunnel();
    }
    return instance;
}

void VNCTunnelConnect::setSn(const QString &sn)
{
    kit->setSn(sn);
}

QString VNCTunnelConnect::sn() const
{
    return kit->getSn();
}

int VNCTunnelConnect::StarTunnel()
{
    return kit->StarTunnel();
}

// Returns 0 whatever happens; the kit's stop reports nothing here.
int VNCTunnelConnect::StopTunnel()
{
    kit->StopTunnel();
    return 0;
}

int VNCTunnelConnect::StatusGet()
{
    return kit->StatusGet();
}

int VNCTunnelConnect::ConnectAdd(const QString &sn, const QString &panelAddress, const QString &localAddress)
{
    return kit->ConnectAddAddress(sn, panelAddress, localAddress);
}

int VNCTunnelConnect::ConnectRemove(const QString &sn, const QString &panelAddress, const QString &localAddress)
{
    return kit->ConnectRemoveAddress(sn, panelAddress, localAddress);
}

int VNCTunnelConnect::ConnectDelPassThrough()
{
    return kit->ConnectDelLocal(QLatin1String(PassThrough));
}

// The argument plays no part. A result other than 0 is a failure; it is logged and still returned.
int VNCTunnelConnect::ConnectAddHmi(int)
{
    const int result = kit->ConnectAddAddress(QString(), QLatin1String(PassThrough), QLatin1String(PassThrough));
    if (result != 0)
        qWarning() << "Add connect failed, Error " << result;
    return result;
}

void VNCTunnelConnect::PeerInfoGet(const QString &sn)
{
    QByteArray record(TunnelKit::PeerRecordSize, '\0');
    TunnelKit::PeerQuery(sn.toLocal8Bit().constData(), record.data());
}

// Blocks for restartPause between stop and start. The callback is asked anew in each round: while
// it gives true, events are processed; otherwise, or without a callback, the thread sleeps.
void VNCTunnelConnect::restartTunnel(const std::function<bool()> &responsive)
{
    kit->StopTunnel();
    const QDeadlineTimer deadline(restartPause);
    for (;;) {
        // Each step is cut to the time left, so the pause does not overrun by a full step. With 50
        // ms left the sleeping form takes 20, 20 and 10 ms.
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        if (responsive && responsive())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMin<qint64>(left, 100)));
        else
            QThread::msleep(ulong(qMin<qint64>(left, 20)));
    }
    // The result is dropped; the caller learns from StatusGet whether the client came back.
    kit->StarTunnel();
}

// The argument is ignored; the viewer gets the address stored in this object.
void VNCTunnelConnect::startVNC(const QString &)
{
    openVncViewer();
}

void VNCTunnelConnect::openVncViewer()
{
    QString path;
    if (findVncViewer(path)) {
        qDebug() << "找到VNC Viewer:" << path;
        startVncViewer(path);
    } else {
        qDebug() << "未找到VNC Viewer，提示用户安装";
        promptVncViewerInstall();
    }
}

// The order is the preference within a folder, and the first name is the only one looked up on the
// executable path.
QStringList VNCTunnelConnect::viewerNames()
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    return { QStringLiteral("vncviewer") + suffix, QStringLiteral("VNC Viewer") + suffix,
             QStringLiteral("tvnviewer") + suffix };
}

void VNCTunnelConnect::setDriveRoots(const QStringList &roots)
{
    rootsOverride() = roots;
}

// Used by the folder search; an empty override falls back to the drives the system reports.
QStringList VNCTunnelConnect::driveRoots()
{
    if (!rootsOverride().isEmpty())
        return rootsOverride();
    QStringList roots;
    for (const QFileInfo &drive : QDir::drives())
        roots << drive.absoluteFilePath();
    return roots;
}

// Stops at the first match and writes path only then; on false the caller's string is unchanged.
// The executable path comes first, then all folders of one drive before the next drive.
bool VNCTunnelConnect::findVncViewer(QString &path)
{
    qDebug() << "快速检查VNC Viewer安装...";
    const QStringList names = viewerNames();
    // The command search: the program path only, never the working directory.
    const QString onPath = QStandardPaths::findExecutable(names.first());
    if (!onPath.isEmpty()) {
        path = onPath;
        qDebug() << "✓ 通过where命令找到:" << path;
        return true;
    }
    // No registry here: the two registry steps find nothing.
    static const char *const folders[] = { "Program Files/RealVNC/VNC Viewer", "Program Files (x86)/RealVNC/VNC Viewer",
                                           "Program Files/TightVNC", "Program Files (x86)/TightVNC",
                                           "RealVNC", "VNC", "TightVNC" };
    for (const QString &root : driveRoots()) {
        for (const char *folder : folders) {
            const QString dir = QDir::cleanPath(root + QLatin1Char('/') + QLatin1String(folder));
            if (!QFileInfo(dir).isDir())
                continue;
            for (const QString &name : names) {
                const QString candidate = QDir::cleanPath(dir + QLatin1Char('/') + name);
                if (isFile(candidate)) {
                    path = candidate;
                    qDebug() << "✓ 在驱动器" << root << "找到:" << path;
                    return true;
                }
            }
            // Goes one level down only, for installs that keep the program in a subfolder. The
            // names are unsorted, so with several matches the file system's order decides.
            const QStringList subs = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
            for (const QString &sub : subs) {
                for (const QString &name : names) {
                    const QString candidate = QDir::cleanPath(dir + QLatin1Char('/') + sub + QLatin1Char('/') + name);
                    if (isFile(candidate)) {
                        path = candidate;
                        qDebug() << "✓ 在子目录中找到:" << path;
                        return true;
                    }
                }
            }
        }
    }
    qDebug() << "✗ 未找到VNC Viewer安装";
    return false;
}

void VNCTunnelConnect::startVncViewer(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    qDebug() << "准备启动VNC Viewer:" << name;
    qDebug() << "连接地址:" << address;
    // Arguments go as a list, so a program path with spaces needs no quoting. Success means only
    // that the process started, not that it reached the address, and the viewer keeps running
    // after this program ends.
    if (QProcess::startDetached(path, { address })) {
        qDebug() << "VNC Viewer启动成功";
        return;
    }
    qDebug() << "启动VNC Viewer失败";
    QMessageBox::critical(nullptr, QStringLiteral("启动失败"),
                          QStringLiteral("无法启动VNC Viewer\n\n程序: %1\n连接地址: %2").arg(name, address),
                          QMessageBox::Ok);
}

void VNCTunnelConnect::promptVncViewerInstall()
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("未找到VNC Viewer"));
    box.setIcon(QMessageBox::Information);
    box.setText(QStringLiteral("未检测到VNC Viewer软件。"));
    box.setInformativeText(QStringLiteral("您需要安装VNC Viewer才能进行远程连接。\n\n推荐使用以下软件:\n• RealVNC Viewer\n"
                                          "• TightVNC Viewer\n请选择要下载的软件:"));
    // The pointers are kept to compare with clickedButton after exec; the box owns the buttons.
    QPushButton *real = box.addButton(QStringLiteral("下载RealVNC"), QMessageBox::YesRole);
    QPushButton *tight = box.addButton(QStringLiteral("下载TightVNC"), QMessageBox::NoRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(real);
    box.exec();
    // Stays empty when the user cancels or closes the box, and also when a configured page is
    // blank; both end without opening anything.
    QString page;
    if (box.clickedButton() == real)
        page = setting("realVncDownloadPage", "https://www.realvnc.com/en/connect/download/viewer/");
    else if (box.clickedButton() == tight)
        page = setting("tightVncDownloadPage", "https://www.tightvnc.com/download.php");
    if (page.isEmpty())
        return;
    const QUrl url(page);
    // Only a secure page is opened.
    if (url.scheme() != QLatin1String("https")) {
        qWarning() << "VNC download page is not https, not opened:" << page;
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace Pelcast
