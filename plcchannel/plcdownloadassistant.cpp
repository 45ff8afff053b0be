/*
 * Drives a PLC download channel from a form. The create button copies the fields into a channel
 * object, which is made at the first press and reused afterwards, and starts it. All news comes
 * back as signals: state changes become button texts, the panel's port information fills the
 * settings fields, and test results end the waiting test. channelBusy blocks a second start until
 * disConnectChannel clears it. Reaching HmiReady starts the PLC test by itself, except in the
 * Tesmira edition, where the same button sends a chosen file.
 */
#include "plcchannel/plcdownloadassistant.h"

#include "core/applicationconfigmanager.h"
#include "platform/tapadapter.h"
#include "plcchannel/pcapoperator.h"
#include "widgets/kit/filedialogs.h"
#include "widgets/kit/messagebox.h"
#include "platform/passwordstore.h"

#include "ui_plcdownloadassistant.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QListView>
#include <QSettings>
#include <QTimer>

namespace {
// Indexed by the baud code that setComInfo takes from the panel: code 3 gives 9600 and code 7
// gives 115200. The range check there (0 to 9) and the length of this table must change together.
const char *const BaudTexts[] = { "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "187.5K", "230400" };
}

PLCDownloadAssistant::PLCDownloadAssistant(QWidget *parent)
    : Widget(parent)
    , ui(new Ui::PLCDownloadAssistant)
{
    ui->setupUi(this);
    setupFrame(50, true, true, true, false);

    // Hidden, yet this field is where the dialog keeps the token: token() and createChannel read
    // it from here.
    ui->labelToken->hide();
    ui->lineEditToken->hide();
    // The relay token: the keyring's entry where one answers, else the setting.
    QString relayToken;
    if (!PasswordStore::read(QStringLiteral("plcRelayToken"), &relayToken))
        relayToken = ApplicationConfigManager::instance()->getData(QStringLiteral("plcRelayToken"), false, QString()).toString();
    ui->lineEditToken->setText(relayToken);
    ui->pushButtonDisConnectChannel->setEnabled(false);
    ui->pushButtonVLLink->hide();
    ui->pushButtonPLCInfo->setEnabled(false);
    ui->radioButtonDownLoad->setChecked(true);
    ui->netGroupBox->hide();
    ui->netGroupBox_2->hide();
    ui->ComboBoxVLCOM->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 25px; }"));
    ui->ComboBoxVLCOM->setView(new QListView(ui->ComboBoxVLCOM));

    // Wired to pressed, not clicked, so the action starts as the mouse button goes down.
    // onStateChanged relies on this too when it emits pressed to start the test.
    connect(ui->pushButtonCreateChannel, &QPushButton::pressed, this, &PLCDownloadAssistant::createChannel);
    connect(ui->pushButtonDisConnectChannel, &QPushButton::pressed, this, &PLCDownloadAssistant::disConnectChannel);
    connect(ui->pushButtonPLCInfo, &QPushButton::pressed, this, &PLCDownloadAssistant::getPLCConneceInfo);
    connect(ui->pushButtonVLLink, &QPushButton::pressed, this, &PLCDownloadAssistant::getVLLinkInfo);
    connect(ui->ComboBoxVLCOM, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { lowerPortChanged(index); });
    ui->groupBox_pcap->hide();
    ui->pushButtonCreateChannel->setToolTip(tr("通道创建期间，HMI与PLC正常数据通信暂时断开"));

    // The timer repeats, so its handler has to stop it.
    testTimer = new QTimer(this);
    connect(testTimer, &QTimer::timeout, this, &PLCDownloadAssistant::handleTestTimeout);

    // The value is compared in lower case, so "Tesmira" matches as well. A missing file gives an
    // empty value and thus the ordinary edition.
    QSettings version(QCoreApplication::applicationDirPath() + QStringLiteral("/version.ini"), QSettings::IniFormat);
    if (version.value(QStringLiteral("version")).toString().toLower() == QLatin1String("tesmira")) {
        ui->groupBoxTZ->show();
        tesmiraEdition = true;
        ui->pushButtonPLCInfo->setText(tr("开始下载PLC文件"));
        // Enabled from the start in this edition, but a press does nothing until the channel is
        // HmiReady.
        ui->pushButtonPLCInfo->setEnabled(true);
    } else {
        ui->groupBoxTZ->hide();
    }
}

PLCDownloadAssistant::~PLCDownloadAssistant()
{
    // Has to come before delete ui: closing resets widgets, and the state changes it causes write
    // to the buttons.
    disConnectChannel();
    testTimer->stop();
    delete ui;
}

QString PLCDownloadAssistant::serialNumber() const { return ui->lineEditSerialNumber->text(); }
void PLCDownloadAssistant::setSerialNumber(const QString &sn) { ui->lineEditSerialNumber->setText(sn); }
QString PLCDownloadAssistant::token() const { return ui->lineEditToken->text(); }
void PLCDownloadAssistant::setToken(const QString &token) { ui->lineEditToken->setText(token); }
bool PLCDownloadAssistant::isSerialActive() const { return passThrough && passThrough->isSerialActive(); }

void PLCDownloadAssistant::lowerPortChanged(int index)
{
    // index is the entry's place in the lower-port list: 2 shows the network fields, 3 the capture
    // interfaces, and the rest the two mode buttons.
    const bool net = index == 2;
    const bool pcap = index == 3;
    ui->netGroupBox->setVisible(net);
    ui->netGroupBox_2->setVisible(net);
    ui->radioButtonDownLoad->setVisible(!net && !pcap);
    ui->radioButtonTunnal->setVisible(!net && !pcap);
    ui->groupBox_pcap->setVisible(pcap);
    if (pcap) {
        // Cleared first, since choosing the entry again would otherwise list both interfaces
        // twice.
        ui->comboBox_pcap->clear();
        ui->comboBox_pcap->addItems({ QStringLiteral("eth0"), QStringLiteral("wlan0") });
    }
}

bool PLCDownloadAssistant::checkCaptureDrivers()
{
    // Both checks run before either message, so a user who lacks both parts hears of both in one
    // go.
    const bool tap = PCapOperator::isTapAdapterInstalled();
    const bool pcap = PCapOperator::isWin10PcapBound();
    if (!tap) {
        const QString name = ApplicationConfigManager::instance()
                                 ->getData(QStringLiteral("pcapInterface"), false, QStringLiteral("ostreltap0"))
                                 .toString();
        MessageBox::warning(TapAdapter::missingAdapterText(name), this, QStringLiteral("Install"));
    }
    if (!pcap)
        MessageBox::warning(tr("未找到抓包库 libpcap，请安装 libpcap 后再试。"), this, QStringLiteral("Install"));
    return tap && pcap;
}

// Leaves at once while a run is on. The channel's signals are connected only where the object is
// made; connecting on each press would deliver every signal several times.
void PLCDownloadAssistant::createChannel()
{
    if (channelBusy)
        return;
    if (!passThrough) {
        passThrough = new PLCDownloadPassThrough(ui->lineEditSerialNumber->text(), ui->lineEditToken->text(), this);
        connect(passThrough, &PLCDownloadPassThrough::stateChanged, this, &PLCDownloadAssistant::onStateChanged);
        connect(passThrough, &PLCDownloadPassThrough::error, this, &PLCDownloadAssistant::showError);
        connect(passThrough, &PLCDownloadPassThrough::comInfo, this, &PLCDownloadAssistant::setComInfo);
        connect(passThrough, &PLCDownloadPassThrough::setPLCTestButton, this, &PLCDownloadAssistant::setPLCTestButton);
        connect(passThrough, &PLCDownloadPassThrough::closeChannal, this, &PLCDownloadAssistant::disConnectChannel);
    }
    // Without this permission sendTesmiraFile refuses with -1.
    if (tesmiraEdition)
        passThrough->setCustomFileAllowed(true);
    // Clears the mark of the last run; while it is set, the channel does not send a collected file
    // again.
    passThrough->setFileSent(false);
    // The mode must be set before the channel kind: setChannelKind overrides both mode flags for
    // kinds 2 and 3, where the mode buttons are hidden and their choice must not count.
    if (ui->radioButtonDownLoad->isChecked())
        passThrough->setBDownLoadCheck(true);
    else if (ui->radioButtonTunnal->isChecked())
        passThrough->setBTunnelCheck(true);
    const int index = ui->ComboBoxVLCOM->currentIndex();
    // Port numbers count from 1 and kinds from 0, so the first entry is port 1 of kind 0.
    passThrough->setLowerPortNumber(index + 1);
    passThrough->setChannelKind(index);
    if (index == 3) {
        // Leaves before channelBusy is set, so the user can install what is missing and press
        // again.
        if (!checkCaptureDrivers())
            return;
        qDebug() << "createChannel 333";
        // Channel and capture operator are both reused by later runs, so they are wired once; a
        // second connect would pass each packet on twice.
        if (!captureWired) {
            captureWired = true;
            // The pointer is valid only while the signal is being delivered, so this has to stay a
            // direct call in the same thread.
            connect(passThrough, &PLCDownloadPassThrough::sendDatatoPcap, this,
                    [](unsigned char *data, int length) { PCapOperator::instance()->sendPacket(data, length); });
            connect(PCapOperator::instance(), &PCapOperator::sendRcv, passThrough,
                    &PLCDownloadPassThrough::pcapSockeTunnelWrite);
            connect(passThrough, &PLCDownloadPassThrough::sendPcpMacIpAddr, this, &PLCDownloadAssistant::onMacIp);
        }
    }
    // From here on further presses are ignored until disConnectChannel runs.
    channelBusy = true;
    bool ok = false;
    // A text that is no number leaves the channel's earlier station in place, which is -1 at
    // first.
    const int station = ui->lineEditPlcStation->text().toInt(&ok);
    if (ok)
        passThrough->setStation(station);
    // A channel still open from before is closed first, so that the Idle branch below can connect
    // anew.
    if (passThrough->state() == PLCDownloadPassThrough::ChannelCreated)
        passThrough->disconnectDevice();
    if (passThrough->state() == PLCDownloadPassThrough::Idle) {
        // Set on each run, because the values given to the constructor are those of the first
        // press.
        passThrough->setSn(ui->lineEditSerialNumber->text());
        passThrough->setToken(ui->lineEditToken->text());
        passThrough->setPcPortName(ui->lineEditCOM1->text());
        passThrough->setInnerPortName(ui->lineEditCOM2->text());
        QString lower = ui->ComboBoxVLCOM->currentText();
        // The chosen interface follows the port name after "#": PCAP with wlan0 becomes
        // "PCAP#wlan0", which the channel later sends to the panel behind "COM#".
        if (index == 3)
            lower += QLatin1Char('#') + ui->comboBox_pcap->currentText();
        passThrough->setLowerPort(lower);
        passThrough->connectDevice();
    }
    // The mode stays fixed during a run; resetButtons frees the choice again.
    ui->radioButtonDownLoad->setEnabled(false);
    ui->radioButtonTunnal->setEnabled(false);
}

void PLCDownloadAssistant::onMacIp(const QString &mac, const QString &ip)
{
    PCapOperator *op = PCapOperator::instance();
    // The panel can send its addresses more than once; a capture that already runs keeps the first
    // ones.
    if (op->getBRun()) {
        qDebug() << "SLOT sendPcpMacIpAddr PCapOperator is runnig";
        return;
    }
    if (mac.size() < 8) {
        MessageBox::warning(QStringLiteral("HMI macAddr == %1, please try again").arg(mac));
        return;
    }
    if (ip.size() < 8) {
        MessageBox::warning(QStringLiteral("HMI ipAddr == %1, please try again").arg(ip));
        return;
    }
    op->regedit(mac, ip);
    // Only a result above 0 marks the capture as running, so after a failure the next address
    // message tries again.
    if (op->initPcap() > 0)
        op->setBRun(true);
}

// Shared by both ways of closing. The test button ends up disabled; onStateChanged enables it at
// the next HmiReady.
void PLCDownloadAssistant::resetButtons()
{
    ui->formGroupBox->hide();
    ui->pushButtonVLLink->setEnabled(false);
    ui->pushButtonPLCInfo->setEnabled(false);
    ui->radioButtonDownLoad->setEnabled(true);
    ui->radioButtonTunnal->setEnabled(true);
    ui->pushButtonPLCInfo->setText(tesmiraEdition ? tr("PLC文件下载") : tr("PLC通讯返回"));
}

// Ends a run for the user's button, the channel's closeChannal signal and the destructor. It can
// therefore be called before a channel exists: the widgets are reset all the same and the result
// is false. The channel object is kept for the next run.
bool PLCDownloadAssistant::disConnectChannel()
{
    channelBusy = false;
    resetButtons();
    ui->pushButtonCreateChannel->setEnabled(true);
    // A test still waiting would otherwise report its timeout for a channel that is already
    // closed.
    if (testTimer->isActive())
        testTimer->stop();
    if (!passThrough)
        return false;
    passThrough->disconnectDevice();
    if (PCapOperator::instance()->getBRun())
        PCapOperator::instance()->setBRun(false);
    return true;
}

// Closes the channel and resets the buttons only. channelBusy, the test timer and a running
// capture stay as they are; disConnectChannel is the one that ends those too.
void PLCDownloadAssistant::forceDisConnectChannel()
{
    if (!passThrough)
        return;
    resetButtons();
    passThrough->disconnectDevice();
}

// Starts the PLC test, or sends the chosen file in the Tesmira edition. Both need a serial lower
// port and a channel in HmiReady; otherwise the press has no effect.
void PLCDownloadAssistant::getPLCConneceInfo()
{
    qDebug() << "PLCDownloadAssistant::getPLCConneceInfo()";
    const QString lower = ui->ComboBoxVLCOM->currentText();
    if (lower == QLatin1String("NET") || lower == QLatin1String("PCAP")) {
        qDebug() << "this->ui->ComboBoxVLCOM->currentIndex() == 2";
        return;
    }
    if (!passThrough) {
        qWarning() << "PLCDownloadAssistant::getPLCConneceInfo plcPassThrough is a nullptr";
        return;
    }
    if (passThrough->state() != PLCDownloadPassThrough::HmiReady)
        return;
    if (tesmiraEdition) {
        const QString path = ui->lineEditTZPath->text();
        qDebug() << "lineEditTZPath : " << path;
        if (!QFile::exists(path)) {
            qDebug() << "!QFile::exists(path)";
            return;
        }
        const int rc = passThrough->sendTesmiraFile(path);
        qDebug() << "rc sendTesmiraFile  = " << rc;
        // Disabled whatever rc says; the next change to HmiReady enables it again.
        ui->pushButtonPLCInfo->setEnabled(false);
        return;
    }
    // The answer comes later through setPLCTestButton, and the 20 second timer covers the case
    // that none comes. An empty list means that no test was started, so there is nothing to time.
    if (!passThrough->getPlcInfoReq().isEmpty()) {
        ui->pushButtonPLCInfo->setText(tr("正在获取通讯返回"));
        ui->pushButtonPLCInfo->setEnabled(false);
        testTimer->start(20000);
    } else {
        ui->pushButtonPLCInfo->setText(tr("无法进行通信返回"));
        ui->pushButtonPLCInfo->setEnabled(false);
    }
}

// Takes the end of a test; 0 is success. The timer is stopped first so that no timeout follows the
// answer. The Tesmira edition only gets its button back, since its caption does not speak of a
// test.
void PLCDownloadAssistant::setPLCTestButton(int result)
{
    if (testTimer->isActive())
        testTimer->stop();
    ui->pushButtonPLCInfo->setEnabled(true);
    if (!passThrough || tesmiraEdition)
        return;
    if (passThrough->state() == PLCDownloadPassThrough::HmiReady) {
        if (result == 0) {
            ui->pushButtonPLCInfo->setText(tr("通讯返回成功！"));
            // After a good test the channel may send a collected file once more.
            passThrough->setFileSent(false);
        } else {
            ui->pushButtonPLCInfo->setText(tr("通讯返回失败！"));
        }
    } else {
        ui->pushButtonPLCInfo->setText(tr("通讯返回未成功！"));
    }
}

void PLCDownloadAssistant::handleTestTimeout()
{
    // A call that comes after the test was already ended does nothing.
    if (!testTimer->isActive())
        return;
    testTimer->stop();
    // The test ends here too, so later PLC data is no longer taken as its answer.
    if (passThrough)
        passThrough->stopPlcTest();
    // A disabled button shows that the test is still waiting: the start disables it and an answer
    // enables it.
    if (!ui->pushButtonPLCInfo->isEnabled() && !tesmiraEdition) {
        ui->pushButtonPLCInfo->setText(tr("PLC通讯返回"));
        ui->pushButtonPLCInfo->setEnabled(true);
        MessageBox::error(tr("PLC通信返回超时"));
    }
    // Checked last, so a channel that is not ready leaves the button off although it was enabled
    // just above.
    if (passThrough && passThrough->state() != PLCDownloadPassThrough::HmiReady)
        ui->pushButtonPLCInfo->setEnabled(false);
}

// Asks the panel once more for its lower-port settings. The button stays off until setComInfo has
// taken a full serial answer.
void PLCDownloadAssistant::getVLLinkInfo()
{
    if (ui->ComboBoxVLCOM->currentText() == QLatin1String("PCAP"))
        return;
    if (!passThrough) {
        qWarning() << "PLCDownloadAssistant::getVLLinkInfo plcPassThrough is a nullptr;";
        return;
    }
    if (passThrough->state() != PLCDownloadPassThrough::HmiReady)
        return;
    passThrough->setLowerPort(ui->ComboBoxVLCOM->currentText());
    passThrough->reqVLLinkInfomation();
    ui->pushButtonVLLink->setEnabled(false);
}

void PLCDownloadAssistant::getDownLoadChecked(bool checked)
{
    if (passThrough)
        passThrough->setBDownLoadCheck(checked);
}

// Runs inside the channel's setState, which has stored the new state before it emits, so slots
// called from here already see it.
void PLCDownloadAssistant::onStateChanged(PLCDownloadPassThrough::State state)
{
    switch (state) {
    case PLCDownloadPassThrough::ConnectingNetwork: ui->pushButtonCreateChannel->setText(tr("正在建立网络连接...")); break;
    case PLCDownloadPassThrough::ConnectingDevice: ui->pushButtonCreateChannel->setText(tr("正在连接设备...")); break;
    case PLCDownloadPassThrough::ChannelCreated: ui->pushButtonCreateChannel->setText(tr("PC已创建下载通道")); break;
    case PLCDownloadPassThrough::Disconnecting: ui->pushButtonCreateChannel->setText(tr("正在断开连接...")); break;
    case PLCDownloadPassThrough::Idle: ui->pushButtonCreateChannel->setText(tr("创建下载通道")); break;
    case PLCDownloadPassThrough::HmiReady:
        ui->pushButtonCreateChannel->setText(tr("HMI已准备就绪"));
        ui->pushButtonVLLink->setEnabled(true);
        ui->pushButtonPLCInfo->setEnabled(true);
        // Presses the test button from code, so the test begins as soon as the panel is ready. In
        // the Tesmira edition that button would send a file, which is left to the user.
        if (!tesmiraEdition)
            emit ui->pushButtonPLCInfo->pressed();
        break;
    default: break;
    }
    // Settings and the create button are usable only in Idle, and the disconnect button in every
    // other state.
    const bool idle = state == PLCDownloadPassThrough::Idle;
    ui->pushButtonCreateChannel->setEnabled(idle);
    ui->groupBoxSetting->setEnabled(idle);
    ui->pushButtonDisConnectChannel->setEnabled(!idle);
}

void PLCDownloadAssistant::showError(const QString &text)
{
    MessageBox::error(text, this, QString());
}

// Splits the panel's answer at "#". Fields 1 and 2 name the PLC; field 3 is an address for NET and
// a baud code otherwise, followed by data bits, parity and stop bits. So "x#a#b#3#1#1#0" shows
// 9600, 8, EVEN and 1. Answers with too few fields are dropped.
void PLCDownloadAssistant::setComInfo(const QString &info)
{
    const QStringList parts = info.split(QLatin1Char('#'));
    if (parts.size() <= 3)
        return;
    ui->formGroupBox->show();
    ui->lineEditPLC->setText(parts.at(1));
    ui->lineEditPLC_2->setText(parts.at(2));
    if (ui->ComboBoxVLCOM->currentText() == QLatin1String("NET")) {
        const QStringList pieces = parts.at(3).split(QLatin1Char('.'));
        if (pieces.size() <= 3)
            return;
        QLineEdit *ipFields[] = { ui->lineEditIP1, ui->lineEditIP2, ui->lineEditIP3, ui->lineEditIP4 };
        // Only empty fields are filled, so an address the user typed wins over the panel's.
        for (int i = 0; i < 4; ++i)
            if (ipFields[i]->text().isEmpty())
                ipFields[i]->setText(pieces.at(i));
        if (ui->lineEditPort->text().isEmpty() && parts.size() > 4)
            ui->lineEditPort->setText(parts.at(4));
        if (!passThrough)
            return;
        // With no local port given, the PLC's port number is used on both sides.
        if (ui->lineEditPort_2->text().isEmpty())
            ui->lineEditPort_2->setText(ui->lineEditPort->text());
        const int plcPort = ui->lineEditPort->text().toInt();
        // Going through toInt makes an empty field 0 and strips leading zeros: "010" becomes 10.
        const QString plc = QStringLiteral("%1.%2.%3.%4:%5")
                                .arg(ui->lineEditIP1->text().toInt()).arg(ui->lineEditIP2->text().toInt())
                                .arg(ui->lineEditIP3->text().toInt()).arg(ui->lineEditIP4->text().toInt())
                                .arg(plcPort);
        const int localPort = ui->lineEditPort_2->text().toInt();
        const QString local = QStringLiteral("%1.%2.%3.%4:%5")
                                  .arg(ui->lineEditIP1_2->text().toInt()).arg(ui->lineEditIP2_2->text().toInt())
                                  .arg(ui->lineEditIP3_2->text().toInt()).arg(ui->lineEditIP4_2->text().toInt())
                                  .arg(localPort);
        qDebug() << "localIpPort: " << local << "  , PLC IP—Port: " << plc;
        passThrough->ensureSocket(plc, plcPort, local, localPort);
        return;
    }
    // The serial form reads up to field 6, so it needs seven fields.
    if (parts.size() <= 6)
        return;
    // The model in field 2 selects the driver library that the PLC test will call.
    if (passThrough)
        passThrough->setPlcType(parts.at(2));
    bool ok = false;
    const int baud = parts.at(3).toInt(&ok);
    // A code outside the table leaves the field as it was.
    if (ok && baud >= 0 && baud < 10)
        ui->lineEditBautRate->setText(QLatin1String(BaudTexts[baud]));
    if (parts.at(4) == QLatin1String("0"))
        ui->lineEditDataBit->setText(QStringLiteral("7"));
    else if (parts.at(4) == QLatin1String("1"))
        ui->lineEditDataBit->setText(QStringLiteral("8"));
    const QString parity = parts.at(5);
    if (parity == QLatin1String("0"))
        ui->lineEditCRC->setText(QStringLiteral("NONE"));
    else if (parity == QLatin1String("1"))
        ui->lineEditCRC->setText(QStringLiteral("EVEN"));
    else if (parity == QLatin1String("2"))
        ui->lineEditCRC->setText(QStringLiteral("ODD"));
    const QString stop = parts.at(6);
    // Codes 0 and 1 stand for one and two stop bits; anything else is shown as received.
    ui->lineEditStopBit->setText(stop == QLatin1String("0") ? QStringLiteral("1")
                                 : stop == QLatin1String("1") ? QStringLiteral("2") : stop);
    ui->pushButtonVLLink->setEnabled(true);
    qDebug() << tr("成功读取下位COM信息");
}

// Connected by its name: setupUi links slots of the form on_object_signal, so renaming the button
// or this slot breaks the link without a compile error.
void PLCDownloadAssistant::on_pushButtonTZ_clicked()
{
    ui->lineEditTZPath->setText(FileDialogs::openFileName(this, QStringLiteral("path"), QStringLiteral("/"),
                                                          QStringLiteral("File(*.*)")));
}
