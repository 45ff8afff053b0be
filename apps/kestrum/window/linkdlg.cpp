/*
 * Lets the user choose between USB and network, stores the choice in a small binary file and
 * probes the panel over it. LinkDlg creates a NetDlg for the address while network is chosen and
 * deletes it for USB, so m_netDlg is null in the USB case. A probe reports the model and the
 * firmware number back to LinkDlg, which passes them to the main dialog. ComDlg is separate and
 * just emits the connection picked for the simulator.
 */
#include "linkdlg.h"

#include "downloadthread.h"
#include "kestrum.h"

#include "ui_comdlg.h"
#include "ui_linkdlg.h"
#include "ui_netdlg.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>

#include <functional>

NetDlg::NetDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::NetDlg)
{
    ui->setupUi(this);
    ui->lineEditIP->installEventFilter(this);
}

bool NetDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->lineEditIP)
        return QDialog::eventFilter(watched, event);
    // An empty masked field is typed from its start, wherever it was clicked.
    QString typed = ui->lineEditIP->text();
    // The mask's dots are part of text() even when nothing is typed: "..." becomes "" here and
    // counts as empty.
    typed.remove(QLatin1Char('.'));
    if (!typed.trimmed().isEmpty())
        return false;
    switch (event->type()) {
    // The event still goes on to the edit, which handles its focus as usual.
    case QEvent::FocusIn:
        ui->lineEditIP->setCursorPosition(0);
        return false;
    // The press is consumed, so the edit can't put the cursor where the mouse is; focus and cursor
    // are therefore set by hand.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        ui->lineEditIP->setFocus(Qt::MouseFocusReason);
        ui->lineEditIP->deselect();
        ui->lineEditIP->setCursorPosition(0);
        return true;
    // A move with a button held is consumed too, or dragging would start a selection in the empty
    // field.
    case QEvent::MouseMove:
        return static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

NetDlg::~NetDlg()
{
    delete ui;
}

QLineEdit *NetDlg::lineEditIP() const
{
    return ui->lineEditIP;
}

QLineEdit *NetDlg::lineEditPort() const
{
    return ui->lineEditPort;
}

void NetDlg::retranslate()
{
    // retranslateUi may put the form's own texts back, so what the user typed is saved before and
    // restored after.
    const QString ip = ui->lineEditIP->text();
    const QString port = ui->lineEditPort->text();
    ui->retranslateUi(this);
    ui->lineEditIP->setText(ip);
    ui->lineEditPort->setText(port);
}

LinkDlg::LinkDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::LinkDlg)
{
    ui->setupUi(this);
    ui->btnSet->hide();
    m_netDlg = nullptr;
    Kestrum *main = Kestrum::instance();
    // Any start link type but "0" opens the network panel. Without a main dialog the choice falls
    // to USB.
    if (main && main->startLinkType() != QLatin1String("0")) {
        ui->btnNet->setChecked(true);
        // setChecked does not emit buttonClicked, so refreshDlg is called directly. It creates
        // m_netDlg, which the next lines use.
        refreshDlg(ui->btnNet);
        if (!main->startLinkAddress().isEmpty())
            m_netDlg->lineEditIP()->setText(main->startLinkAddress());
        if (!main->startLinkPort().isEmpty())
            m_netDlg->lineEditPort()->setText(main->startLinkPort());
    } else {
        ui->btnUSB->setChecked(true);
        m_type = 0;
    }
    connect(ui->buttonGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &LinkDlg::refreshDlg);
}

LinkDlg::~LinkDlg()
{
    delete ui;
}

QRadioButton *LinkDlg::btnUSB() const
{
    return ui->btnUSB;
}

QRadioButton *LinkDlg::btnNet() const
{
    return ui->btnNet;
}

void LinkDlg::retranslate()
{
    ui->retranslateUi(this);
    if (m_netDlg)
        m_netDlg->retranslate();
}

QString LinkDlg::linkFilePath()
{
    return QDir::current().filePath(QStringLiteral("config.bin"));
}

// The file holds a qint32 type, followed for a network link by the address and the port as
// QStrings. A file that can't be opened or is too short for the type changes nothing.
void LinkDlg::readLinkFile(const std::function<void(int)> &sendType)
{
    QFile file(linkFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    // Must be the same stream version that receiveComInfo writes with, or the strings may be
    // decoded differently.
    in.setVersion(QDataStream::Qt_5_14);
    qint32 type = 0;
    in >> type;
    if (in.status() != QDataStream::Ok)
        return;
    // Called before the fields are filled, because the callback may be what creates m_netDlg, as
    // setType(1) does. If it is still null afterwards, the address is read but not shown.
    sendType(type);
    if (type != 0) {
        ui->btnNet->setChecked(true);
        QString ip, port;
        in >> ip >> port;
        if (in.status() == QDataStream::Ok && m_netDlg) {
            m_netDlg->lineEditIP()->setText(ip);
            m_netDlg->lineEditPort()->setText(port);
        }
    } else {
        ui->btnUSB->setChecked(true);
    }
}

// Returns the texts as typed; the format checks are in on_btnSet_clicked. For USB both strings are
// cleared, so no old address remains in the caller's variables.
bool LinkDlg::linkSettings(int *type, QString *ip, QString *port) const
{
    if (ui->btnUSB->isChecked()) {
        *type = 0;
        ip->clear();
        port->clear();
        return true;
    }
    if (ui->btnNet->isChecked()) {
        *type = 1;
        *ip = m_netDlg ? m_netDlg->lineEditIP()->text() : QString();
        *port = m_netDlg ? m_netDlg->lineEditPort()->text() : QString();
        return true;
    }
    return false;
}

void LinkDlg::newNetDlg()
{
    // At most one panel exists: the previous one goes first, and the new one starts with the
    // form's own texts. Deleting null is harmless.
    delete m_netDlg;
    m_netDlg = new NetDlg(this);
    // Qt::Widget embeds the dialog in this one instead of opening a window of its own. A child
    // added to a visible parent stays hidden until show().
    m_netDlg->setWindowFlags(Qt::Widget);
    m_netDlg->move(100, 28);
    m_netDlg->show();
}

void LinkDlg::refreshDlg(QAbstractButton *button)
{
    if (!button)
        return;
    // The buttons are told apart by object name, so renaming them in the form breaks this choice.
    if (button->objectName() == QLatin1String("btnUSB")) {
        delete m_netDlg;
        m_netDlg = nullptr;
        m_type = 0;
    } else if (button->objectName() == QLatin1String("btnNet")) {
        newNetDlg();
        m_type = 1;
    }
}

// Changes the stored type and the panel but not the radio buttons; readLinkFile ticks those
// itself. A type other than 0 or 1 leaves the panel as it is.
void LinkDlg::setType(int type)
{
    m_type = type;
    if (type == 0) {
        delete m_netDlg;
        m_netDlg = nullptr;
    } else if (type == 1) {
        newNetDlg();
    }
}

void LinkDlg::setModel(const QString &model)
{
    if (Kestrum *main = Kestrum::instance())
        main->showCurrentModel(model);
}

void LinkDlg::setVersion(int version)
{
    if (Kestrum *main = Kestrum::instance())
        main->setFirmwareNumber(version);
}

void LinkDlg::on_btnSet_clicked()
{
    if (m_type == 0) {
        receiveComInfo(0, QString(), QString());
        return;
    }
    if (m_type != 1)
        return;
    static const QRegularExpression ipPattern(QStringLiteral(
        "\\A(?:(((25[0-5])|(2[0-4]\\d)|([01]?\\d\\d?))\\.){3}((25[0-5])|(2[0-4]\\d)|([01]?\\d\\d?)))\\z"));
    const QString ip = m_netDlg ? m_netDlg->lineEditIP()->text() : QString();
    const QString portText = m_netDlg ? m_netDlg->lineEditPort()->text() : QString();
    if (!ipPattern.match(ip).hasMatch()) {
        QMessageBox::information(this, tr("错误"), tr("输入IP地址非法，请重新输入！"));
        return;
    }
    bool ok = false;
    // Parsed as a 64-bit number so that 70000 still converts and gets the range message below,
    // while empty text or letters get this one.
    const qlonglong port = portText.toLongLong(&ok, 10);
    if (!ok) {
        QMessageBox::information(this, tr("错误"), tr("输入端口号不正确，请重新输入！"));
        return;
    }
    if (port < 0 || port > 65535) {
        QMessageBox::information(this, tr("错误"), tr("输入端口号范围不正确，请重新输入！"));
        return;
    }
    receiveComInfo(1, ip, portText);
}

// Saves the link first, then connects and asks for model and version in the calling thread, so the
// caller waits until the probe has answered or failed. The thread is started after that.
void LinkDlg::receiveComInfo(int type, const QString &address, const QString &port)
{
    if (currentKestrum)
        currentKestrum->modelSupported = true;
    QFile file(linkFilePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_5_14);
        out << qint32(type);
        if (type == 1)
            out << address << port;
        file.close();
    }
    // Has no parent: after start() it deletes itself through finished. A failed connection returns
    // before start(), so finished would not come and the object is deleted directly.
    auto *probe = new DownloadThread;
    probe->m_linkType = type;
    probe->m_ip = address;
    probe->m_port = port;
    connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    connect(probe, &VLThread::sendModel, this, &LinkDlg::setModel);
    connect(probe, &VLThread::sendVersion, this, &LinkDlg::setVersion);
    // A type other than 0 or 1 skips the queries and goes straight to start().
    if (type == 0 || type == 1) {
        if (!probe->connectDevice(type)) {
            probe->endProbe();
            delete probe;
            return;
        }
        probe->getModel(type);
        probe->getVersion(type);
        // The probe's socket and USB hold belong to this thread: let go here.
        probe->endProbe();
    }
    probe->start();
}

void LinkDlg::receiveComInfo(int type, const QString &address)
{
    receiveComInfo(type, address, QString());
}

void LinkDlg::receiveComInfo(int type)
{
    receiveComInfo(type, QString(), QString());
}

ComDlg::ComDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ComDlg)
{
    ui->setupUi(this);
    ui->comboBox->clear();
    // Gives COM1 to COM16 at indexes 0 to 15; the Ethernet entry follows at index 16.
    for (int i = 1; i <= 16; ++i)
        ui->comboBox->addItem(QStringLiteral("COM%1").arg(i));
    ui->comboBox->addItem(tr("以太网口1"));
}

ComDlg::~ComDlg()
{
    delete ui;
}

void ComDlg::on_buttonBox_accepted()
{
    // The receiver gets the text before the dialog closes; on rejection nothing is emitted.
    emit sendComStr(ui->comboBox->currentText());
    accept();
}

void ComDlg::on_buttonBox_rejected()
{
    reject();
}
