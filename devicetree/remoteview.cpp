#include "devicetree/remoteview.h"

#include "tunnel/vnctunnelconnect.h"
#include "widgets/kit/messagebox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {
int &startWait()
{
    static int msec = 2000;
    return msec;
}

QString trRow(RemoteView::Style style, const char *text)
{
    return QCoreApplication::translate(style == RemoteView::FullRow ? "InternetDeviceTreeItem2"
                                                                    : "InternetDeviceTreeItemLite",
                                       text);
}

// A box now (full row) or from the event loop (compact row).
void box(RemoteView::Style style, const QString &text, const std::function<void(int)> &then = {})
{
    if (style == RemoteView::FullRow) {
        const int result = MessageBox::warning(text);
        if (then)
            then(result);
        return;
    }
    QMetaObject::invokeMethod(
        qApp,
        [text, then] {
            const int result = MessageBox::warning(text);
            if (then)
                then(result);
        },
        Qt::QueuedConnection);
}

// The steps after the tunnel client runs: renew the mappings and offer the viewer.
void addMappings(VNCTunnelConnect *tunnel, RemoteView::Style style, const std::function<void()> &done)
{
    QPointer<VNCTunnelConnect> guard(tunnel);
    tunnel->ConnectDel();
    const int r = tunnel->ConnectAdd();
    if (r != 0) {
        if (style == RemoteView::FullRow)
            qWarning().noquote() << "InternetDeviceTreeItem2::showVNC Tunnel ConnectAdd error, error number is " << r;
        box(style, trRow(style, "VNC通道创建失败%1,请检查配置").arg(r));
        done();
        return;
    }
    box(style, trRow(style, "通道创建成功，请确认打开VNC进程窗口"), [guard, style](int result) {
        if (result != 1 || !guard)
            return;
        if (!guard->startVNC(QStringLiteral("127.0.0.1:7530")))
            box(style, trRow(style, "未找到VNC查看程序：%1")
                           .arg(VNCTunnelConnect::viewerPrograms().join(QLatin1String(", "))));
    });
    done();
}
} // namespace

void RemoteView::setStartWait(int msec)
{
    startWait() = msec;
}

void RemoteView::run(const QString &sn, Style style, const std::function<void()> &done)
{
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    // Only the viewer the tunnel client started ends, and without its end
    // handler, so the mappings made below stay.
    if (tunnel)
        tunnel->endViewer();
    if (!tunnel) {
        if (style == FullRow)
            qWarning() << "InternetDeviceTreeItem2::showVNCThread VNCTunnelConnect::getInstance() is nullptr";
        else
            box(style, trRow(style, "VNC 组件未初始化"));
        done();
        return;
    }
    tunnel->setSn(sn);
    if (tunnel->StatusGet() == 0) {
        addMappings(tunnel, style, done);
        return;
    }
    if (tunnel->StarTunnel() != 0) {
        if (style == FullRow)
            qWarning() << "InternetDeviceTreeItem2::showVNC TunnelStart error";
        box(style, trRow(style, "VNC通道创建初始化失败"));
        done();
        return;
    }
    // The client needs a moment before it takes mappings; the wait goes back
    // to the event loop and a timer takes up the steps.
    QPointer<VNCTunnelConnect> guard(tunnel);
    QTimer::singleShot(startWait(), qApp, [guard, sn, style, done] {
        if (!guard) {
            done();
            return;
        }
        // Another view may have used the client meanwhile.
        guard->setSn(sn);
        addMappings(guard.data(), style, done);
    });
}
