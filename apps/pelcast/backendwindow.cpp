/*
 * Runs the window that opens a remote channel to a panel and shows its progress. A click on the
 * create button reads the serial number and the connection kind, then uses either the pass-through
 * object (eth0, COM) or a tunnel mapping (HMI, VNC, PLC). For eth0 the panel's addresses arrive by
 * signal, and only then is the capture set up, with packets passing between it and the tunnel. The
 * busy flag keeps a second channel from starting until the disconnect slot clears it. States go to
 * the create button's label, texts and numeric codes to the tip.
 */
#include "apps/pelcast/backendwindow.h"

#include "apps/pelcast/backendtunnel.h"
#include "core/applicationconfigmanager.h"
#include "core/programfolder.h"
#include "platform/processes.h"
#include "platform/tapadapter.h"
#include "plcchannel/pcapoperator.h"

#include "ui_pelcastwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace Pelcast {

namespace {
using State = PLCDownloadPassThrough::State;


// Translations are found by context and exact source text, so a string needs its entry under
// "QObject" to be found here; without one the Chinese source text itself comes back.
QString trq(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

QString trw(const char *text)
{
    return QCoreApplication::translate("PLCDownloadAssistant", text);
}

} // namespace

PLCDownloadAssistant::PLCDownloadAssistant(QWidget *parent) : QWidget(parent), ui(new Ui::PLCDownloadAssistant)
{
    useSymbolFont();
    ui->setupUi(this);
    // The tip quotes the tunnel's and the panel's texts.
    ui->labelTip->setTextFormat(Qt::PlainText);
    // The list is filled before onFuncChanged() is connected, so filling it does not call the
    // slot; the first entry, eth0, needs no PLC fields, which is why they start hidden.
    ui->comboBox_pcap->clear();
    ui->comboBox_pcap->addItems({ QStringLiteral("eth0"), QStringLiteral("COM1"), QStringLiteral("COM2"),
                                  QStringLiteral("COM3"), QStringLiteral("HMI"), QStringLiteral("VNC"),
                                  QStringLiteral("PLC") });
    ui->plcParamsWidget->hide();
    ui->plcParamsWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(ui->comboBox_pcap, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PLCDownloadAssistant::onFuncChanged);
    connect(ui->lineEditDeviceSn, &QLineEdit::editingFinished, this, &PLCDownloadAssistant::onEditSnFinished);
    // A 0 in the mask is an optional digit, so short parts need no padding.
    ui->plcIpEdit->setInputMask(QStringLiteral("000.000.000.000;_"));
    ui->plcPortEdit->setInputMask(QStringLiteral("999999;_"));
    setWindowFlags(Qt::FramelessWindowHint);
    connectTitleButtons();
    installEventFilter(this);
    installEventFilterRecursive(this, this);
    VNCTunnelConnect::getInstance();
    QTimer::singleShot(200, this, [] { VNCTunnelConnect::getInstance()->StatusGet(); });
    restoreServerSelection();
}

// The channel is also a child of the window. Deleting it by hand takes it off the child list, so
// the QWidget destructor does not delete it again.
PLCDownloadAssistant::~PLCDownloadAssistant()
{
    // The channel goes first, while the form its last signals reach still
    // stands; it takes its port pair with it.
    delete passThrough;
    passThrough = nullptr;
    delete ui;
}

// ---- helpers of the channel

QString PLCDownloadAssistant::currentSn() const
{
    // Only the part before the first space counts: "12345 office" gives "12345". An empty field
    // gives an empty string, since split() still returns one element for first().
    return ui->lineEditDeviceSn->text().split(QLatin1Char(' ')).first();
}

QString PLCDownloadAssistant::plcIpText() const
{
    // The input mask keeps its dots in an empty field: "..." is no address.
    const QString text = ui->plcIpEdit->text().trimmed().split(QLatin1Char(' ')).first();
    return text.count(QLatin1Char('.')) == text.size() ? QString() : text;
}

QString PLCDownloadAssistant::plcPortText() const
{
    return ui->plcPortEdit->text().trimmed().split(QLatin1Char(' ')).first();
}

bool PLCDownloadAssistant::checkCaptureDrivers()
{
    const bool tap = PCapOperator::isTapAdapterInstalled();
    const bool pcap = PCapOperator::isWin10PcapBound();
    // Nothing is installed from here: the cards say what is missing and how to provide it.
    if (!tap)
        showWarnCard(QStringLiteral("Install"), TapAdapter::missingAdapterText(QStringLiteral("ostreltap0")));
    if (!pcap)
        showWarnCard(QStringLiteral("Install"),
                     QStringLiteral("The packet capture library (libpcap) is missing; install it with the system's "
                                    "package manager (package libpcap0.8)."));
    return tap && pcap;
}

// ---- channel creation

void PLCDownloadAssistant::on_pushButtonCreateChannel_clicked()
{
    // Once a channel is being made, further clicks do nothing until slot_DisConnectChannel()
    // clears the flag. The refusals below clear it themselves, so the user can correct the input
    // and click again.
    if (channelBusy)
        return;
    channelBusy = true;
    // The object and its connections are made at the first click and kept for later channels;
    // connecting again on each click would deliver every packet and message several times.
    if (!passThrough) {
        passThrough = new PLCDownloadPassThrough(this);
        passThrough->setWaits(channelWaits);
        connect(passThrough, &PLCDownloadPassThrough::stateChanged, this, &PLCDownloadAssistant::onStateChanged);
        connect(passThrough, &PLCDownloadPassThrough::closeChannal, this, &PLCDownloadAssistant::slot_DisConnectChannel);
        connect(passThrough, &PLCDownloadPassThrough::message, this, &PLCDownloadAssistant::setTipText);
        connect(PCapOperator::instance(), &PCapOperator::message, this, &PLCDownloadAssistant::setTipText);
        connect(passThrough, &PLCDownloadPassThrough::sendDatatoPcap, this,
                [](unsigned char *data, int length) { PCapOperator::instance()->sendPacket(data, length); });
        connect(PCapOperator::instance(), &PCapOperator::sendRcv, passThrough,
                &PLCDownloadPassThrough::pcapSockeTunnelWrite);
        connect(passThrough, &PLCDownloadPassThrough::sendPcpMacIpAddr, this, &PLCDownloadAssistant::onPanelAddresses);
    }
    const QString sn = currentSn();
    if (sn.isEmpty()) {
        ui->labelTip->setText(trq("设备序列号为空"));
        channelBusy = false;
        return;
    }
    passThrough->setSn(sn);
    VNCTunnelConnect::getInstance()->PeerInfoGet(sn);
    const QString kind = ui->comboBox_pcap->currentText();
    if (kind.contains(QLatin1String("eth0"))) {
        if (!checkCaptureDrivers()) {
            channelBusy = false;
            return;
        }
        // slot_DisConnectChannel() leaves the routes alone, so a channel that ended by its own
        // signal may still have some; they go before the next channel is built.
        if (PCapOperator::instance()->getRoutesAdded())
            PCapOperator::instance()->deleteRoutes();
        passThrough->setPcapName(kind);
        passThrough->setUserClose(false);
        passThrough->connectDevice();
        return;
    }
    if (kind.contains(QLatin1String("COM"))) {
        passThrough->setComName(kind);
        passThrough->setUserClose(false);
        passThrough->connectDevice();
        return;
    }
    if (kind.contains(QLatin1String("HMI"))) {
        const QString address = QStringLiteral("127.0.0.1:12345");
        if (mapping(address, address) == 0) {
            onStateChanged(State::HmiReady);
            setTipText(trq("建立HMI通道成功，请在CORVATH使用127.0.0.1:12345地址进行操作。"));
        } else {
            onStateChanged(State::Idle);
            setTipText(trq("建立HMI通道失败，请检查网络。"));
        }
        return;
    }
    if (kind.contains(QLatin1String("VNC"))) {
        // "taskkill /im vnc.exe /f": the process layer, not waited for.
        Processes::kill(QStringLiteral("vnc.exe"), 0);
        const QString address = QStringLiteral("127.0.0.1:7530");
        const int result = mapping(address, address);
        if (result == 0) {
            onStateChanged(State::HmiReady);
            setTipText(trq("建立VNC通道成功"));
            // The viewer is started only after the mapping has succeeded, since it reaches the
            // panel through it.
            VNCTunnelConnect::getInstance()->startVNC(address);
        } else {
            onStateChanged(State::Idle);
            setTipText(trq("建立VNC通道失败 %1，请检查网络。").arg(result));
        }
        return;
    }
    if (kind.contains(QLatin1String("PLC"))) {
        VNCTunnelConnect::getInstance()->setSn(sn);
        const QString ip = plcIpText();
        const QString portText = plcPortText();
        if (ip.isEmpty()) {
            setTipText(trq("请填写PLC的IP"));
            channelBusy = false;
            return;
        }
        if (portText.isEmpty()) {
            setTipText(trq("请填写PLC的端口"));
            channelBusy = false;
            return;
        }
        bool ok = false;
        const int port = portText.toInt(&ok, 10);
        if (!ok) {
            setTipText(trq("PLC的端口请填写为数字"));
            channelBusy = false;
            return;
        }
        plcPort = port;
        const QString panel = QStringLiteral("%1:%2").arg(ip).arg(port);
        const QString local = QStringLiteral("%1:%2").arg(QStringLiteral("127.0.0.1")).arg(port);
        if (mapping(panel, local) == 0) {
            onStateChanged(State::HmiReady);
            setTipText(trq("建立PLC通道成功，请在PLC上使用%1(QN系列直接在节点上填写)地址进行操作。").arg(local));
        } else {
            onStateChanged(State::Idle);
            setTipText(trq("建立PLC通道失败，请检查网络。"));
        }
    }
}

// Returns the result of ConnectAdd(), which callers read as success when it is 0. A nonzero
// StatusGet() means the client is not running; the mapping is then still tried, but after a pause
// of w.tunnelIdle (2000 ms by default).
int PLCDownloadAssistant::mapping(const QString &panelAddress, const QString &localAddress)
{
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    const QString sn = currentSn();
    tunnel->setSn(sn);
    const bool running = tunnel->StatusGet() == 0;
    if (!running)
        responsivePause(w.tunnelIdle);
    // An earlier mapping of the same pair is taken away first, so that a repeated click does not
    // add it twice; the result is ignored, since there may be none.
    tunnel->ConnectRemove(sn, panelAddress, localAddress);
    const int result = tunnel->ConnectAdd(sn, panelAddress, localAddress);
    if (running)
        qDebug() << " HMI bvncConn = vncConnect->ConnectAdd() " << result;
    else
        qDebug() << "HMI bvncConn2 = vncConnect->ConnectAdd() " << result;
    return result;
}

// Second half of the eth0 channel, run when the panel has reported its addresses. The order
// matters: check both texts, re-address with regedit(), open the capture, and only then mark it as
// running. The re-addressing and capture failures put the button back to its idle label.
void PLCDownloadAssistant::onPanelAddresses(const QString &mac, const QString &ip)
{
    PCapOperator *capture = PCapOperator::instance();
    qDebug() << "slot sendPcpMacIpAddr bRun === " << (capture->getBRun() ? "true" : "false");
    if (capture->getBRun()) {
        qDebug() << "slot sendPcpMacIpAddr PCapOperator is runnig";
        return;
    }
    if (mac.length() < 8) {
        qDebug() << "slot sendPcpMacIpAddr mac.length() < 8";
        setTipText(QStringLiteral("HMI macAddr == %1, please try again").arg(mac));
        return;
    }
    if (ip.length() < 8) {
        qDebug() << "slot sendPcpMacIpAddr ip.length() < 8";
        setTipText(QStringLiteral("HMI ipAddr == %1, please try again").arg(ip));
        return;
    }
    qDebug() << "slot sendPcpMacIpAddr regedit";
    capture->regedit(mac, ip);
    // A failed re-addressing has said why in the tip; it is no ready channel.
    if (!capture->lastRegeditSucceeded()) {
        onStateChanged(State::Idle);
        return;
    }
    // The running flag goes up only after a positive result; from then on the guard at the top
    // ignores repeated address signals until slot_DisConnectChannel() lowers it.
    if (capture->initPcap() > 0) {
        capture->setBRun(true);
    } else {
        onStateChanged(State::Idle);
        setTipText(trq("抓包设备未找到，PLC通道未建立"));
    }
}

// ---- closing and display

void PLCDownloadAssistant::on_pushButtonDisConnectChannel_clicked()
{
    if (passThrough)
        passThrough->setUserClose(true);
    slot_DisConnectChannel();
    // Cleared after the disconnect, so that a message shown while the channel closes does not stay
    // in the tip.
    ui->labelTip->setText(QString());
    onStateChanged(State::Idle);
    PCapOperator::instance()->deleteRoutes();
}

// Common end of a channel, reached from the disconnect button, the closing window and the
// channel's own closeChannal signal. The object and the running flag are tested first, so a call
// without a channel merely clears the busy flag.
void PLCDownloadAssistant::slot_DisConnectChannel()
{
    if (passThrough)
        passThrough->disconnectDevice();
    if (PCapOperator::instance()->getBRun())
        PCapOperator::instance()->setBRun(false);
    channelBusy = false;
}

void PLCDownloadAssistant::closeEvent(QCloseEvent *event)
{
    // A switch or query still running ends where it stands.
    stepClosed = true;
    // stepClosed is already true when the cancel runs, so the step it ends can see that the window
    // is closing.
    if (stepCancel)
        stepCancel();
    // The program ends with its window: the channel and its port pair go now.
    if (passThrough)
        passThrough->setUserClose(true);
    slot_DisConnectChannel();
    PCapOperator::instance()->deleteRoutes();
    setSnText(QString());
    QWidget::closeEvent(event);
}

// The literals are also the translation keys, so changing one here loses its translation. A state
// without a case leaves the label as it is.
void PLCDownloadAssistant::onStateChanged(const State &state)
{
    const char *text = nullptr;
    switch (state) {
    case State::ConnectingNetwork:
        text = "正在建立网络连接";
        break;
    case State::ConnectingDevice:
        text = "正在连接设备";
        break;
    case State::ChannelCreated:
        text = "PC已创建下载通道";
        break;
    case State::Disconnecting:
        text = "正在断开连接";
        break;
    case State::Idle:
        text = "创建下载通道";
        break;
    case State::HmiReady:
        text = "HMI已准备就绪";
        break;
    }
    if (text)
        ui->pushButtonCreateChannel->setText(trq(text));
}

// A text that is a whole number is taken as a result code: "2" shows the timeout message. Other
// numbers, such as "7", and ordinary texts are shown unchanged.
void PLCDownloadAssistant::setTipText(const QString &text)
{
    bool ok = false;
    const int code = text.toInt(&ok, 10);
    if (!ok) {
        ui->labelTip->setText(text);
        return;
    }
    switch (code) {
    case 0:
        ui->labelTip->setText(trw("  透传通道建立失败"));
        break;
    case 1:
        ui->labelTip->setText(trw("  透传模块初始化失败"));
        break;
    case 2:
        ui->labelTip->setText(trq("  连接超时，请检查HMI与设备间的连接"));
        break;
    case 3:
        ui->labelTip->setText(trq("  请移步到PLC上位操作对应的PLC"));
        break;
    default:
        ui->labelTip->setText(text);
    }
}

void PLCDownloadAssistant::onFuncChanged(int)
{
    ui->plcParamsWidget->setVisible(ui->comboBox_pcap->currentText().contains(QLatin1String("PLC")));
    ui->plcParamsWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace Pelcast
