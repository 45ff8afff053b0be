// The window's tunnel server switch, status query and cards.
#include "apps/pelcast/backendwindow.h"

#include "apps/pelcast/backendtunnel.h"
#include "core/applicationconfigmanager.h"
#include "core/programfolder.h"
#include "widgets/kit/compositing.h"

#include "ui_pelcastwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace Pelcast {

namespace {
// The two type numbers serve three uses: they follow "switch_server_sync#" in the message to the
// panel, they are stored as ServerType in serverConfig.ini, and they select the host. Changing one
// alters the message and makes saved selections unreadable.
constexpr int ChinaServer = 110;
constexpr int SingaporeServer = 111;
// Passed as both the panel side and the local side of a mapping. The sockets below spell out the
// same host and port again in connectToHost, so the three places must change together.
const char *const Address = "127.0.0.1:7540";

// The free functions of this file have no tr() of the window class, so the translation context is
// given by hand. It is the class name without its namespace.
QString trw(const char *text)
{
    return QCoreApplication::translate("PLCDownloadAssistant", text);
}

QString trq(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Any number other than ChinaServer gives the Singapore name, so a caller has to validate the type
// first, as switchServer does.
QString serverName(int type)
{
    return type == ChinaServer ? trq("中国服务器") : trq("新加坡服务器");
}

// The one loading card shared by the show, close and query functions. A QPointer turns null by
// itself when the dialog is destroyed, for instance together with its parent window, so a test for
// null is enough before use.
QPointer<QDialog> &card()
{
    static QPointer<QDialog> c;
    return c;
}

// Around the rounded card the dialog is see-through only where a compositing
// manager blends it; otherwise it keeps its plain window colour.
const char *const SeeThroughDialogStyle = "QDialog{background:transparent;}";
// The selectors loadingCard and warnCard match the object names given to the body widgets in
// showLoadingCard and showWarnCard; renaming one side alone loses the background and border.
const char *const CardStyle =
    "QWidget#loadingCard,QWidget#warnCard{background:#0A1929;border-radius:12px;border:1px solid rgba(0,212,255,0.5);}"
    "QLabel{color:#E0F2FF;font-family:'Segoe UI','Microsoft YaHei';font-size:11pt;}"
    "QLabel:nth-of-type(1){font-size:12pt;font-weight:bold;color:#00D4FF;}";
const char *const LoadingButtonStyle =
    "QPushButton{background:rgba(255,107,107,0.3);border:1px solid rgba(255,107,107,0.5);color:#FFB3B3;"
    "border-radius:6px;padding:8px 20px;font-size:11pt;}"
    "QPushButton:hover{background:rgba(255,107,107,0.5);color:white;}"
    "QPushButton:pressed{background:rgba(255,107,107,0.7);}";
const char *const WarnButtonStyle =
    "QPushButton{background:#00D4FF;color:#001E3C;border-radius:6px;padding:6px 18px;font-weight:bold;}"
    "QPushButton:hover{background:#00E5FF;}QPushButton:pressed{background:#00A3CC;}";

// The transparent rule is put in front only when blending works. Without blending the dialog rule
// is left out, and only the inner card is styled.
QString cardStyle(bool seeThrough)
{
    const QString card = QString::fromLatin1(CardStyle);
    return seeThrough ? QString::fromLatin1(SeeThroughDialogStyle) + card : card;
}

// One switch's or query's socket, wait, timer, reply and flag.
struct Exchange
{
    // The signal handlers use the socket as their context object, so their connections vanish with
    // it. They hold the Exchange by reference, which therefore has to outlive each loop it is
    // waited on with.
    QTcpSocket socket;
    QEventLoop loop;
    QTimer timer;
    QString reply;
    // True once an accepted reply has arrived: the confirmation text for a switch, any data for a
    // query. The final card depends on it.
    bool flag = false;
    // Stays true from the first end() on. Handlers that wake from a pause test it, so an exchange
    // that was cancelled or timed out meanwhile is not finished twice.
    bool ended = false;
    bool replying = false; // the data handler is in its pause
    // Points to the local loop of connectWithEvents while that loop can run, and is null
    // otherwise, so end() never touches a loop that has gone.
    QEventLoop *connecting = nullptr;
    // Quitting a loop that is not running has no lasting effect, so the flag is set as well;
    // whoever is about to start a loop must look at it first.
    void end()
    {
        ended = true;
        loop.quit();
        if (connecting)
            connecting->quit();
    }
};

// Waits for the connection with events running, so the card's button and the
// window's close still answer; false when it failed, timed out or ended.
bool connectWithEvents(Exchange &x, int msec)
{
    if (x.socket.state() != QAbstractSocket::ConnectedState && !x.ended) {
        QEventLoop wait;
        QTimer limit;
        limit.setSingleShot(true);
        // Direct slots run in the order of connection. The caller connected its own handler
        // earlier, so the request is written, and any pause in that handler is over, before this
        // quit is reached.
        QObject::connect(&x.socket, &QTcpSocket::connected, &wait, &QEventLoop::quit);
        QObject::connect(&x.socket, &QAbstractSocket::errorOccurred, &wait, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
        x.connecting = &wait;
        limit.start(msec);
        if (x.socket.state() != QAbstractSocket::ConnectedState && !x.ended)
            wait.exec();
        x.connecting = nullptr;
    }
    // An ended exchange gives false even if the socket did connect. Callers look at x.ended to
    // tell a cancelled or already finished exchange from a failed connection.
    return !x.ended && x.socket.state() == QAbstractSocket::ConnectedState;
}

// Runs its callable when the scope ends.
struct AtExit
{
    // Must hold a callable: calling an empty std::function throws, and an exception leaving a
    // destructor terminates the program.
    std::function<void()> f;
    ~AtExit() { f(); }
};
} // namespace

QString PLCDownloadAssistant::serverHost(int type)
{
    if (type == ChinaServer)
        return ApplicationConfigManager::instance()
            ->getData(QStringLiteral("chinaServerHost"), false, QStringLiteral("cn.tunnel.velmora.net"))
            .toString();
    return ApplicationConfigManager::instance()
        ->getData(QStringLiteral("singaporeServerHost"), false, QStringLiteral("sg.tunnel.velmora.net"))
        .toString();
}

// The file in the VNCTunnel folder wins. The fallback path is returned without a check, so the
// caller has to test that the file exists.
QString PLCDownloadAssistant::tunnelConfigPath()
{
    const QString nested = ProgramFolder::filePath(QStringLiteral("VNCTunnel/demoTunnel.cfg"));
    return QFile::exists(nested) ? nested : ProgramFolder::filePath(QStringLiteral("demoTunnel.cfg"));
}

void PLCDownloadAssistant::serverButtonClicked(int type)
{
    QPushButton *clicked = type == ChinaServer ? ui->btnChinaServer : ui->btnSingaporeServer;
    QPushButton *other = type == ChinaServer ? ui->btnSingaporeServer : ui->btnChinaServer;
    {
        // With signals blocked, changing the other button reaches no connected slot. The inner
        // scopes lift each block before the switch begins.
        const QSignalBlocker block(other);
        if (other->isChecked())
            other->setChecked(false);
    }
    {
        const QSignalBlocker block(clicked);
        // A click on a checkable button that is already on can turn it off; this puts it back so
        // that the chosen server stays marked.
        if (!clicked->isChecked())
            clicked->setChecked(true);
    }
    switchServer(type);
}

void PLCDownloadAssistant::on_btnChinaServer_clicked()
{
    serverButtonClicked(ChinaServer);
}

void PLCDownloadAssistant::on_btnSingaporeServer_clicked()
{
    serverButtonClicked(SingaporeServer);
}

void PLCDownloadAssistant::on_btnQueryStatus_clicked()
{
    checkOnLineStatus();
}

// Gives 0 for a missing entry, for text that is no number and for an unknown number: 111 comes
// back as 111, while 112 becomes 0.
int PLCDownloadAssistant::loadServerType() const
{
    QSettings ini(ProgramFolder::filePath(QStringLiteral("serverConfig.ini")), QSettings::IniFormat);
    bool ok = false;
    const int type = ini.value(QStringLiteral("ServerType"), 0).toInt(&ok);
    return ok && (type == ChinaServer || type == SingaporeServer) ? type : 0;
}

void PLCDownloadAssistant::saveServerType(int type)
{
    QSettings ini(ProgramFolder::filePath(QStringLiteral("serverConfig.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("ServerType"), type);
    ini.sync();
    qDebug() << "已保存服务器选择：" + QString(type == ChinaServer ? QStringLiteral("中国服务器") : QStringLiteral("新加坡服务器"));
}

void PLCDownloadAssistant::restoreServerSelection()
{
    const int type = loadServerType();
    // The test is "not Singapore", so 0, meaning nothing usable was saved, selects China.
    // setChecked does not emit clicked, so restoring the buttons does not start a switch.
    ui->btnChinaServer->setChecked(type != SingaporeServer);
    ui->btnSingaporeServer->setChecked(type == SingaporeServer);
    if (type == 0)
        qDebug() << "未找到保存的服务器选择，使用默认：中国服务器";
    else if (type == ChinaServer)
        qDebug() << "恢复服务器选择：中国服务器";
    else
        qDebug() << "恢复服务器选择：新加坡服务器";
}

// Maps "127.0.0.1:7540" anew for the current serial number; the kit's result.
int PLCDownloadAssistant::mapPassThroughPort(bool queryForm)
{
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    const QString sn = currentSn();
    const QString address = QLatin1String(Address);
    tunnel->setSn(sn);
    int result;
    // Status 0 is taken as a running tunnel client. The old mapping is removed before the new one
    // is added, with a short pause in between only when switching.
    if (tunnel->StatusGet() == 0) {
        tunnel->ConnectRemove(sn, address, address);
        if (!queryForm)
            responsivePause(w.shortPause);
        result = tunnel->ConnectAdd(sn, address, address);
        qDebug() << " HMI bvncConn = vncConnect->ConnectAdd() " << result;
    } else {
        // The client is not ready yet: a switch waits longPause first, a query does not. Both then
        // pause between removing and adding, for queryPause or shortPause.
        if (!queryForm)
            responsivePause(w.longPause);
        tunnel->ConnectRemove(sn, address, address);
        responsivePause(queryForm ? w.queryPause : w.shortPause);
        result = tunnel->ConnectAdd(sn, address, address);
        qDebug() << "HMI bvncConn2 = vncConnect->ConnectAdd() " << result;
    }
    // Callers take 0 as success. The pauses process events, so stepClosed may have changed by now
    // and has to be tested before the result is used.
    return result;
}

// The order protects the PC's configuration: settings are checked, the port is mapped, the panel
// is told and must confirm, the mapping is removed, and only then is the file rewritten and the
// tunnel restarted. The nested event loops let the user act throughout, hence the repeated
// stepClosed tests.
void PLCDownloadAssistant::switchServer(int type)
{
    const QString address = QLatin1String(Address);
    if (type != ChinaServer && type != SingaporeServer) {
        qWarning() << "无效的服务器类型：" << type;
        return;
    }
    const QString target = serverHost(type);
    const QString other = serverHost(type == ChinaServer ? SingaporeServer : ChinaServer);
    const QString name = serverName(type);
    // The hosts are found and replaced as plain text, so neither may contain the other. With
    // "b.net" replaced by "a.b.net", a file that already holds "a.b.net" would match and become
    // "a.a.b.net".
    if (target.isEmpty() || other.isEmpty() || target.contains(other) || other.contains(target)) {
        qWarning() << "服务器地址设置无效（为空或互相包含）：" << target << other;
        return;
    }
    const QString path = tunnelConfigPath();
    if (!QFile::exists(path)) {
        qWarning() << "配置文件不存在：" << path;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "无法打开配置文件：" << path;
        return;
    }
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(file.readAll());
    file.close();
    // The panel is told only when the new configuration can be written.
    const QFileInfo info(path);
    // QSaveFile writes a temporary file beside the target and renames it on commit, so the folder
    // must be writable as well as the file. Nothing is tested when the other host is absent, since
    // no rewrite follows.
    if (text.contains(other) && (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())) {
        qWarning() << "无法写入配置文件：" << path;
        return;
    }
    // No return here: the file describes only the PC's side, and the panel still has to be told.
    if (text.contains(target) && !text.contains(other)) {
        qDebug() << QStringLiteral("配置已经是%1，无需替换").arg(name);
        saveServerType(type);
    }
    const bool singapore = type == SingaporeServer;
    const QString sn = currentSn();
    // The serial number is captured by value, so the mapping removed is the one made here even if
    // the current number changes during a pause.
    auto unmap = [sn, address] { VNCTunnelConnect::getInstance()->ConnectRemove(sn, address, address); };
    stepClosed = false;
    // Clears stepCancel on every way out. The function stored there later refers to the local
    // Exchange, which no longer exists after the return.
    const AtExit reset{[this] { stepCancel = nullptr; }};
    const int mapped = mapPassThroughPort(false);
    // The step may have been closed during the pauses of the mapping. The mapping is taken down
    // again without looking at its result, and no card is shown.
    if (stepClosed) {
        unmap();
        return;
    }
    if (mapped != 0) {
        qWarning() << "ConnectAdd failed, bvncConn=" << mapped << "serverType=" << type;
        // Nothing may answer on the local port but the panel's mapping.
        showWarnCard(trw("温馨提示"), trw("连接设备失败，请确认设备是否已经联网并\n在设备中的LW61336设置为对应的服务器..."));
        return;
    }
    // Time between mapping and connecting, longer for Singapore than for China. It processes
    // events, so stepClosed is tested again below.
    responsivePause(singapore ? w.longPause : w.shortPause);
    if (stepClosed) {
        unmap();
        return;
    }

    Exchange x;
    // Ends the waiting but removes no mapping. The function then runs on with flag still false and
    // reaches the branch without confirmation, which removes the mapping and shows the card.
    auto cancel = [&x] {
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.abort();
        x.end();
        x.timer.stop();
    };
    stepCancel = cancel;
    showLoadingCard(trw("温馨提示"), trw("正在通知设备切换服务器，请耐心等待..."), cancel);
    x.timer.setSingleShot(true);
    // For Singapore this gives "switch_server_sync#111".
    const QByteArray request = QStringLiteral("switch_server_sync#%1").arg(type).toUtf8();
    QObject::connect(&x.socket, &QTcpSocket::connected, &x.socket, [this, &x, request] {
        qDebug() << "TCP连接成功，发送切换服务器消息";
        x.socket.write(request);
        x.socket.flush();
        responsivePause(w.shortPause);
        // The request goes out twice, shortPause apart. Events ran during the pause, so the socket
        // may have been closed or aborted, and the second write needs a new look at its state.
        if (x.socket.state() == QAbstractSocket::ConnectedState) {
            x.socket.write(request);
            x.socket.flush();
        }
        qDebug() << "已发送消息：" << request;
    });
    // A reply may come in pieces; readyRead is not emitted again while its
    // handler pauses, so the rest is taken after the pause and on the close.
    auto takeReply = [&x] {
        if (x.socket.bytesAvailable() <= 0)
            return;
        // Only the text before the first NUL of a piece counts, and pieces are joined.
        // "switch_server_" alone sets no flag; once "rcvd#" is added the whole marker is found.
        x.reply += QString::fromUtf8(x.socket.readAll().split('\0').first());
        if (x.reply.contains(QLatin1String("switch_server_rcvd#")))
            x.flag = true;
        qDebug() << "收到服务器回复：" << x.reply;
    };
    QObject::connect(&x.socket, &QTcpSocket::readyRead, &x.socket, [this, &x, takeReply] {
        takeReply();
        if (x.ended)
            return;
        // Tells the error handler that this handler is still on the stack and will end the wait
        // itself after its pause.
        x.replying = true;
        responsivePause(w.queryPause);
        x.replying = false;
        takeReply();
        if (x.ended)
            return;
        // Reached with or without the marker: an answer that lacks it also ends the wait, and flag
        // stays false, which counts as no confirmation.
        closeLoadingCard();
        x.end();
        x.timer.stop();
    });
    QObject::connect(&x.socket, &QAbstractSocket::errorOccurred, &x.socket, [&x, takeReply](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) {
            // Data that arrived just before the close can still sit in the buffer, so it is read
            // before the close is judged.
            takeReply();
            qDebug() << "远端已关闭连接（收到回复后正常关闭），receivedReply =" << (x.flag ? "true" : "false");
            // The data handler ends the wait; had the reply only been taken
            // here, nothing else would.
            if (x.flag && !x.replying && !x.ended) {
                closeLoadingCard();
                x.end();
                x.timer.stop();
            }
            if (x.flag)
                return;
        } else {
            qWarning() << "TCP连接错误：" << x.socket.errorString();
        }
        if (x.ended)
            return;
        // Reached by a close without confirmation and by any other error, which cancels even a
        // confirmation already seen if the exchange has not ended.
        x.flag = false;
        closeLoadingCard();
        x.end();
        x.timer.stop();
    });
    QObject::connect(&x.timer, &QTimer::timeout, &x.socket, [&x] {
        qWarning() << "TCP连接或等待回复超时（8秒）";
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.disconnectFromHost();
        closeLoadingCard();
        x.end();
    });
    // Started before connecting, so one limit covers connecting, both writes and the reply. The
    // query differs: its timer starts after the connection.
    x.timer.start(w.switchTimeout);
    qDebug() << "正在连接到 127.0.0.1:7540...";
    x.socket.connectToHost(QStringLiteral("127.0.0.1"), 7540, QIODevice::ReadWrite);
    // The card's button may abort the socket inside the connection handler:
    // that ends the exchange, it is no connection failure.
    if (!connectWithEvents(x, w.switchConnect) && !x.ended) {
        qWarning() << "TCP连接失败：" << x.socket.errorString();
        closeLoadingCard();
        showWarnCard(trw("温馨提示"), trw("连接设备失败，请确认设备是否已经联网并\n在设备中的LW61336设置为对应的服务器..."));
        x.flag = false;
    } else if (!x.ended) {
        qDebug() << "TCP连接已建立";
        // Entered only when the exchange has not ended. A reply can be handled completely while
        // connecting, and a loop started after that end() would have nothing left to quit it.
        x.loop.exec();
    }
    x.timer.stop();
    closeLoadingCard();
    stepCancel = nullptr;
    // A closed step leaves without a card and without touching the configuration, even if the
    // panel has confirmed.
    if (stepClosed) {
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.abort();
        unmap();
        return;
    }

    if (!x.flag) {
        qWarning() << "未收到服务器回复，取消服务器切换操作";
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.disconnectFromHost();
        unmap();
        showWarnCard(trw("温馨提示"), trw("设备未回复,请确认设备是否已经联网并\n并更新为支持切换服务器的版本\n在设备中的LW61336设置为对应的服务器..."));
        // Unconfirmed: the PC keeps its server.
        return;
    }
    closeLoadingCard();
    showWarnCard(trw("温馨提示"), trw("恭喜您,设备已切换服务器成功!!!!"));
    qDebug() << "收到服务器确认，继续执行服务器切换操作";
    if (x.socket.state() != QAbstractSocket::UnconnectedState) {
        x.socket.disconnectFromHost();
        // The socket may have closed at once; waitForDisconnected is meant only for one still
        // closing. The mapping is removed after this, once the connection has had its chance to
        // finish.
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.waitForDisconnected(w.disconnectWait);
    }
    unmap();

    if (text.contains(other)) {
        QString changed = text;
        changed.replace(other, target, Qt::CaseSensitive);
        // The old file stays in place until commit succeeds, so a failed write leaves the previous
        // configuration intact.
        QSaveFile out(path);
        bool written = out.open(QIODevice::WriteOnly | QIODevice::Text);
        if (written) {
            out.write(QTextCodec::codecForName("UTF-8")->fromUnicode(changed));
            written = out.commit();
        }
        if (!written) {
            qWarning() << "无法写入配置文件：" << path;
            return;
        }
        bool dismissed = false;
        showLoadingCard(trw("温馨提示"), trw("切换本地服务器，请耐心等待..."), [&dismissed] { dismissed = true; });
        VNCTunnelConnect::getInstance()->restartTunnel([&dismissed] { return dismissed; });
        closeLoadingCard();
        if (!dismissed && !stepClosed) {
            // restartTunnel returns nothing, so the status is asked afterwards: 0 means that the
            // client runs again.
            if (VNCTunnelConnect::getInstance()->StatusGet() == 0)
                showWarnCard(trw("温馨提示"), trw("恭喜您,本地切换服务器成功!!!!"));
            else
                showWarnCard(trw("温馨提示"), trw("本地切换服务器失败，隧道客户端未能重新启动，请检查配置文件。"));
        }
    } else {
        qDebug() << QStringLiteral("配置文件中未找到 %1，可能已经是%2配置").arg(other, name);
        saveServerType(type);
    }
    qDebug() << QStringLiteral("已切换到%1，配置文件已更新").arg(name);
    saveServerType(type);
    closeLoadingCard();
}

// Maps the port, sends one question and takes any answer as proof that the panel is online; the
// text of the answer is only logged. Each pause or loop may end with stepClosed set, which leads
// out without a result card.
void PLCDownloadAssistant::checkOnLineStatus()
{
    const QString address = QLatin1String(Address);
    const QString sn = currentSn();
    auto unmap = [sn, address] { VNCTunnelConnect::getInstance()->ConnectRemove(sn, address, address); };
    stepClosed = false;
    const AtExit reset{[this] { stepCancel = nullptr; }};
    const int mapped = mapPassThroughPort(true);
    if (stepClosed) {
        unmap();
        return;
    }
    if (mapped != 0) {
        qWarning() << "ConnectAdd failed, bvncConn=" << mapped;
        // Nothing may answer on the local port but the panel's mapping.
        showWarnCard(trw("温馨提示"), trw("请确认设备是否联网..."));
        showWarnCard(trw("温馨提示"), trw("请确认设备是否联网或设备版本是否支持..."));
        return;
    }
    responsivePause(w.queryPause);
    if (stepClosed) {
        unmap();
        return;
    }
    Exchange x;
    // Unlike the cancel function of a switch, this one removes the mapping at once. It is also
    // stored in stepCancel, so the button and the window share one way to stop.
    auto cancel = [&x, unmap] {
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.abort();
        x.end();
        x.timer.stop();
        unmap();
    };
    stepCancel = cancel;
    showLoadingCard(trw("温馨提示"), trw("正在查询，请耐心等待..."), cancel);
    x.timer.setSingleShot(true);
    QObject::connect(&x.socket, &QTcpSocket::connected, &x.socket, [&x] {
        const QByteArray request("check_device_version#");
        x.socket.write(request);
        x.socket.flush();
        qDebug() << "已发送消息：" << request;
    });
    QObject::connect(&x.socket, &QTcpSocket::readyRead, &x.socket, [&x, unmap] {
        x.reply = QString::fromUtf8(x.socket.readAll().split('\0').first());
        x.flag = true;
        qDebug() << "收到服务器回复：" << x.reply;
        unmap();
        x.end();
        x.timer.stop();
    });
    QObject::connect(&x.socket, &QAbstractSocket::errorOccurred, &x.socket,
                     [&x](QAbstractSocket::SocketError) { qWarning() << "TCP连接错误：" << x.socket.errorString(); });
    QObject::connect(&x.timer, &QTimer::timeout, &x.socket, [&x, unmap] {
        qWarning() << "TCP连接或等待回复超时（10秒）";
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.disconnectFromHost();
        unmap();
        x.end();
    });
    qDebug() << "正在连接到 ...";
    x.socket.connectToHost(QStringLiteral("127.0.0.1"), 7540, QIODevice::ReadWrite);
    if (!connectWithEvents(x, w.queryConnect)) {
        closeLoadingCard();
        // False with ended set is no connection failure: the user may have cancelled, or the reply
        // may already have been handled inside the connection wait. Only a real failure gets this
        // card.
        if (!x.ended) {
            qWarning() << "TCP连接失败：" << x.socket.errorString();
            showWarnCard(trw("温馨提示"), trw("请确认设备是否联网..."));
        }
    } else {
        qDebug() << "TCP连接已建立";
        // Counts from the established connection, so the time spent connecting is limited by
        // queryConnect alone.
        x.timer.start(w.queryTimeout);
        if (!x.ended)
            x.loop.exec();
    }
    x.timer.stop();
    closeLoadingCard();
    stepCancel = nullptr;
    if (stepClosed) {
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.abort();
        unmap();
        return;
    }
    if (x.socket.state() != QAbstractSocket::UnconnectedState) {
        x.socket.disconnectFromHost();
        if (x.socket.state() != QAbstractSocket::UnconnectedState)
            x.socket.waitForDisconnected(w.disconnectWait);
    }
    unmap();
    if (x.flag)
        showWarnCard(trw("温馨提示"), trw("设备正常在线!!!!"));
    else
        showWarnCard(trw("温馨提示"), trw("请确认设备是否联网或设备版本是否支持..."));
}

QDialog *PLCDownloadAssistant::loadingCard()
{
    return card().data();
}

// Shows a modal card and returns at once, so the caller can go on working behind it. A card
// already open is replaced, and without an action the new one has no button.
void PLCDownloadAssistant::showLoadingCard(const QString &title, const QString &message,
                                           const std::function<void()> &action)
{
    if (card()) {
        card()->close();
        card()->deleteLater();
        card().clear();
    }
    auto *dialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint);
    // The result decides the style sheet below: the see-through rule is used only if the
    // background could be made translucent.
    const bool seeThrough = Compositing::setTranslucentBackground(dialog);
    dialog->setModal(true);
    dialog->setObjectName(QStringLiteral("loadingDialog"));
    card() = dialog;
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(12);
    auto *body = new QWidget(dialog);
    body->setObjectName(QStringLiteral("loadingCard"));
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(20, 12, 20, 12);
    inner->setSpacing(8);
    auto *titleLabel = new QLabel(title, body);
    titleLabel->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(message, body);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    inner->addWidget(titleLabel);
    inner->addWidget(text);
    if (action) {
        auto *button = new QPushButton(trq("知道了"), body);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QLatin1String(LoadingButtonStyle));
        inner->addWidget(button);
        // The action is copied into the handler, so the caller's function object may go. It runs
        // before the card closes, while the dialog is still there.
        connect(button, &QPushButton::clicked, dialog, [action] {
            action();
            closeLoadingCard();
        });
    }
    outer->addWidget(body);
    dialog->setStyleSheet(cardStyle(seeThrough));
    dialog->show();
    // Lets the card be drawn now, because a caller may block the thread next, as restartTunnel
    // can.
    QCoreApplication::processEvents();
}

// May be called at any time; without a card it does nothing, which is why the exchange handlers
// and the code after them can both call it.
void PLCDownloadAssistant::closeLoadingCard()
{
    if (!card())
        return;
    QDialog *dialog = card().data();
    // Cleared before the dialog closes and events run, so a nested call finds no card and does not
    // close the same one twice.
    card().clear();
    dialog->close();
    // Deletion is deferred because this can run inside the click handler of the dialog's own
    // button.
    dialog->deleteLater();
    QCoreApplication::processEvents();
}

// Blocks until the card is dismissed, unlike showLoadingCard, but exec keeps processing events
// meanwhile. The dialog can therefore live on the stack.
void PLCDownloadAssistant::showWarnCard(const QString &title, const QString &message)
{
    QDialog dialog(this, Qt::Dialog | Qt::FramelessWindowHint);
    const bool seeThrough = Compositing::setTranslucentBackground(&dialog);
    dialog.setModal(true);
    dialog.setObjectName(QStringLiteral("warnDialog"));
    auto *outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(12);
    auto *body = new QWidget(&dialog);
    body->setObjectName(QStringLiteral("warnCard"));
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setSpacing(12);
    auto *titleLabel = new QLabel(title, body);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *text = new QLabel(message, body);
    text->setObjectName(QStringLiteral("warnText"));
    text->setWordWrap(true);
    inner->addWidget(titleLabel);
    inner->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *button = new QPushButton(trq("知道了"), body);
    button->setFixedWidth(96);
    button->setStyleSheet(QLatin1String(WarnButtonStyle));
    connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(button);
    inner->addLayout(row);
    outer->addWidget(body);
    dialog.setStyleSheet(cardStyle(seeThrough));
    qDebug() << "card:" << message;
    dialog.exec();
}

} // namespace Pelcast
