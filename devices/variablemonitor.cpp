#include "devices/variablemonitor.h"

#include "cloud/addressapi.h"
#include "devices/memoryblockvariable.h"
#include "devices/pgtunnelmanage.h"
#include "platform/tunnelkit.h"
#include "widgets/kit/messagebox.h"
#include "widgets/usermanager.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaMethod>
#include <QTcpSocket>

namespace {

PanelUserSink *g_panelUserSink = nullptr;

const QString kData = QStringLiteral("data");
const QString kList = QStringLiteral("list");
const QString kSn = QStringLiteral("sn");
const QString kStatus = QStringLiteral("status");
const QString kUserPwd = QStringLiteral("userpwd");
const QString kVarId = QStringLiteral("varId");
const QString kDataType = QStringLiteral("dataType");
const QString kValue = QStringLiteral("value");
const QString kSample = QStringLiteral("sample");
const QString kSampleTime = QStringLiteral("sampleTime");

bool isCharacterType(int type)
{
    return type == 7 || type == 9;
}

QString valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined() || value.isNull())
        return QString();
    return value.toVariant().toString();
}

int intOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toInt();
    return value.toVariant().toInt();
}

} // namespace

PanelUserSink::~PanelUserSink() = default;

VariableMonitorPrivate::VariableMonitorPrivate(VariableMonitor *owner)
    : ClientRequestOperatorPrivate(owner)
{
}

VariableMonitorPrivate::~VariableMonitorPrivate() = default;

VariableMonitor::VariableMonitor(const QString &sn, QObject *parent)
    : ClientRequestOperator(new VariableMonitorPrivate(this), parent)
{
    d()->sn = sn;
    setShowErrorMessage(false);
    if (!isLanAddress(sn))
        lookUpSlot();
}

VariableMonitor::~VariableMonitor()
{
    releaseOwnSlot("VariableMonitor::~VariableMonitor");
    if (d()->socketTunnel) {
        d()->socketTunnel->disconnect(this);
        d()->socketTunnel->abort();
        d()->socketTunnel->deleteLater();
    }
}

VariableMonitorPrivate *VariableMonitor::d() const
{
    return static_cast<VariableMonitorPrivate *>(d_ptr);
}

bool VariableMonitor::isLanAddress(const QString &sn)
{
    return sn.contains(QLatin1Char('.'));
}

void VariableMonitor::setPanelUserSink(PanelUserSink *sink)
{
    g_panelUserSink = sink;
}

PanelUserSink *VariableMonitor::panelUserSink()
{
    return g_panelUserSink;
}

QString VariableMonitor::sn() const
{
    return d()->sn;
}

void VariableMonitor::setSn(const QString &sn)
{
    qDebug() << "VariableMonitor::setSn " << sn;
    d()->sn = sn;
    setShowErrorMessage(false);
    if (!isLanAddress(sn))
        lookUpSlot();
}

void VariableMonitor::setVariables(const QMap<int, MemoryBlockVariable *> &variables)
{
    d()->variables.clear();
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        d()->variables.insert(it.key(), QPointer<MemoryBlockVariable>(it.value()));
}

QMap<int, MemoryBlockVariable *> VariableMonitor::variables() const
{
    QMap<int, MemoryBlockVariable *> map;
    for (auto it = d()->variables.constBegin(); it != d()->variables.constEnd(); ++it)
        map.insert(it.key(), it.value().data());
    return map;
}

void VariableMonitor::setPage(int page)
{
    d()->page = page;
}

int VariableMonitor::page() const
{
    return d()->page;
}

bool VariableMonitor::isCloudFallback() const
{
    return d()->cloudFallback;
}

bool VariableMonitor::isSocketConnected() const
{
    return d()->socketTunnel && d()->tunnelEnum < MAX_TUNNELS
        && d()->socketTunnel->state() == QAbstractSocket::ConnectedState;
}

int VariableMonitor::tunnelEnum() const
{
    return d()->tunnelEnum;
}

void VariableMonitor::lookUpSlot()
{
    PGTunnelManage *tunnels = PGTunnelManage::instance();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int slot = tunnels->getSNPort(d()->sn);
        if (slot >= 0) {
            ensureSocket(slot);
            return;
        }
        tunnels->setTunnel(d()->sn);
    }
}

bool VariableMonitor::ensureSocket(int tunnelNum)
{
    qDebug() << "ensureSocket ==" << tunnelNum;
    if (tunnelNum == -1) {
        d()->tunnelEnum = 999;
        return false;
    }
    d()->tunnelEnum = tunnelNum;
    if (tunnelNum < 0 || tunnelNum >= MAX_TUNNELS)
        return false;
    connectSocket(QStringLiteral("127.0.0.1"), quint16(PanelPort + tunnelNum));
    return true;
}

bool VariableMonitor::ensureSocket()
{
    return ensureSocket(999);
}

bool VariableMonitor::ensureLocalNetSocket()
{
    qDebug() << "VariableMonitor::ensureLocalNetSocket()";
    d()->tunnelEnum = 0;
    connectSocket(d()->sn, PanelPort);
    return true;
}

void VariableMonitor::connectSocket(const QString &host, quint16 port)
{
    if (QTcpSocket *old = d()->socketTunnel) {
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    auto *socket = new QTcpSocket(this);
    d()->socketTunnel = socket;
    connect(socket, &QTcpSocket::readyRead, this, &VariableMonitor::readSocketTunnel);
    connect(socket, &QAbstractSocket::errorOccurred, this, &VariableMonitor::dealTunnelSocketError);
    // Bytes of the previous connection never continue on a new one.
    resetReceive();
    socket->connectToHost(QHostAddress(host), port, QIODevice::ReadWrite);
    d()->lastPage = -1;
}

int VariableMonitor::tunnelWrite(const QByteArray &bytes)
{
    if (!isSocketConnected()) {
        qWarning() << "VariableMonitor::tunnelWrite _socketTunnel is null || d->tunnelEnum < MAX_TUNNELS"
                   << d()->socketTunnel.data() << d()->tunnelEnum;
        return -1;
    }
    d()->socketTunnel->write(bytes);
    d()->socketTunnel->flush();
    return 0;
}

ClientRequest *VariableMonitor::createRequest()
{
    VariableMonitorPrivate *p = d();
    ++p->checkTimes;
    if (p->checkTimes > 20) {
        qDebug() << "createRequest checkTimes>20  : " << p->checkTimes << p->sn << p->checkRound;
        p->checkTimes = 0;
        if (++p->checkRound > 2)
            p->checkRound = 0;
        if (isLanAddress(p->sn))
            ensureLocalNetSocket();
        else
            lookUpSlot();
    }

    if (!isSocketConnected()) {
        if (!p->cloudFallback)
            return nullptr;
        return AddressAPI::listAddress(p->sn, p->variables.keys(), FunSuccessAct(), FunFailedAct());
    }

    if (p->checkTimes != 15 && p->page == p->lastPage && !p->forceSetPage)
        return nullptr;
    sendSetPage();
    return nullptr;
}

void VariableMonitor::sendSetPage()
{
    VariableMonitorPrivate *p = d();
    QJsonObject object;
    object.insert(kSn, p->sn);
    object.insert(QStringLiteral("action"), QStringLiteral("SetPage"));
    object.insert(QStringLiteral("page"), p->page);
    object.insert(QStringLiteral("app"), QStringLiteral("PC_") + UserManager::instance()->currentUser().account());
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    p->socketTunnel->write(text);
    p->socketTunnel->flush();
    p->forceSetPage = false;
    p->lastPage = p->page;
    qDebug() << "VariableMonitor::createRequest: " << text;
}

void VariableMonitor::successAct(const QJsonObject &data)
{
    VariableMonitorPrivate *p = d();
    const QString sn = data.value(kSn).toVariant().toString();
    if (sn != p->sn) {
        qWarning() << "VariableMonitor::successAct: Failed to update:The device sn " << p->sn
                   << "is diffrent from the recieved sn " << sn;
        QPointer<VariableMonitor> self(this);
        ClientRequestOperator::failedAct(data);
        if (!self || isLanAddress(p->sn))
            return;
        PGTunnelManage *tunnels = PGTunnelManage::instance();
        tunnels->setTunnel(p->sn);
        const int slot = tunnels->getSNPort(p->sn);
        if (slot >= 0)
            ensureSocket(slot);
        else
            tunnels->setTunnel(p->sn);
        return;
    }
    applyValues(data, true);
    ClientRequestOperator::successAct(data);
}

void VariableMonitor::readSocketTunnel()
{
    QTcpSocket *socket = d()->socketTunnel;
    if (!socket) {
        qWarning() << "VariableMonitor::readSocketTunnel _socketTunnel is a nullptr";
        return;
    }
    const QByteArray bytes = socket->readAll();
    if (!bytes.isEmpty())
        receiveData(bytes);
}

void VariableMonitor::resetReceive()
{
    VariableMonitorPrivate *p = d();
    p->receiveBuffer.clear();
    p->scanPos = 0;
    p->objectStart = -1;
    p->depth = 0;
    p->inString = false;
    p->escaped = false;
}

void VariableMonitor::receiveData(const QByteArray &bytes)
{
    VariableMonitorPrivate *p = d();
    p->cloudFallback = false;
    p->receiveBuffer.append(bytes);

    // One pass over the new bytes: the scan state carries over between
    // reads, so no byte is looked at twice.
    QPointer<VariableMonitor> self(this);
    int consumed = 0;
    const char *data = p->receiveBuffer.constData();
    int size = p->receiveBuffer.size();
    int i = p->scanPos;
    while (i < size) {
        const char c = data[i];
        if (p->objectStart < 0) {
            // Between objects: anything but an opening brace (spaces, zero
            // bytes, stray text) is skipped.
            if (c == '{') {
                p->objectStart = i;
                p->depth = 1;
                p->inString = false;
                p->escaped = false;
            } else {
                consumed = i + 1;
            }
            ++i;
            continue;
        }
        if (p->inString) {
            if (p->escaped)
                p->escaped = false;
            else if (c == '\\')
                p->escaped = true;
            else if (c == '"')
                p->inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            p->inString = true;
        } else if (c == '{' || c == '[') {
            ++p->depth;
        } else if (c == '}' || c == ']') {
            if (--p->depth == 0) {
                const int start = p->objectStart;
                p->objectStart = -1;
                consumed = i + 1;
                p->scanPos = consumed;
                handleMessage(QByteArray::fromRawData(data + start, i + 1 - start));
                if (!self)
                    return;
                // A handler may have replaced the socket and with it the buffer.
                if (p->scanPos != consumed || p->receiveBuffer.constData() != data)
                    return;
            }
        }
        ++i;
    }

    p->scanPos = i;
    if (consumed > 0) {
        p->receiveBuffer.remove(0, consumed);
        p->scanPos -= consumed;
        if (p->objectStart >= 0)
            p->objectStart -= consumed;
    }
    if (p->receiveBuffer.size() > MaxReceiveBuffer) {
        qWarning() << "VariableMonitor::readSocketTunnel: The receive buffer holds more than" << MaxReceiveBuffer
                   << "bytes without a complete message, dropped" << p->receiveBuffer.size() << "bytes";
        resetReceive();
    }
}

void VariableMonitor::handleMessage(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "VariableMonitor::readSocketTunnel: The received message is not a JSON object:"
                   << error.errorString() << text.left(200);
        return;
    }
    const QJsonObject object = document.object();
    qDebug() << "readSocketTunnel a data as json == " << text.size();
    if (object.contains(kStatus))
        d()->checkTimes = 0;
    if (object.contains(kUserPwd))
        applyPasswords(object);
    else if (object.contains(kStatus))
        applyStatus(object);
    else if (object.contains(kData))
        applyValues(object, false);
}

void VariableMonitor::applyValues(const QJsonObject &object, bool cloudForm)
{
    VariableMonitorPrivate *p = d();
    const char *where = cloudForm ? "VariableMonitor::successAct:" : "VariableMonitor::readSocketTunnel:";
    if (!cloudForm) {
        const QString sn = object.value(kSn).toVariant().toString();
        if (sn != p->sn && !isLanAddress(p->sn)) {
            qWarning().nospace() << where << " Failed to update:The device sn " << p->sn
                                 << "is diffrent from the recieved sn " << sn;
            return;
        }
    }

    const QString &key = cloudForm ? kList : kData;
    const auto found = object.constFind(key);
    if (found == object.constEnd()) {
        qWarning() << "JsonParser::toObjectList: The jsonObj's format is invalid";
        return;
    }
    if (!found.value().isArray()) {
        qWarning() << "JsonParser::toObjectList: The jsonObj does not contains a array";
        return;
    }
    const QJsonArray array = found.value().toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            qWarning() << "JsonParser::toObjectList: The jsonArray is not a array of jsonobject";
            return;
        }
    }

    const bool announce = isSignalConnected(QMetaMethod::fromSignal(&VariableMonitor::variableChanged));
    QPointer<VariableMonitor> self(this);
    for (const QJsonValue &element : array) {
        const QJsonObject record = element.toObject();
        const int id = intOf(record.value(kVarId));
        const int type = intOf(record.value(kDataType));
        const QString value = valueText(record.value(kValue));

        MemoryBlockVariable *variable = p->variables.value(id).data();
        if (!variable) {
            qCritical().nospace() << where << " The recived var is not in map " << id;
            continue;
        }
        if (variable->dataType() != type) {
            qCritical().nospace() << where << "  The recieved type is diffrent from the local var type"
                                  << "\r\n--recieved id: " << id << "--recieved type: " << type;
            variable->printInfo();
            continue;
        }
        QStringList oldValues;
        QStringList newValues;
        if (isCharacterType(type)) {
            oldValues = QStringList(variable->toString());
            newValues = QStringList(value);
        } else if (value.isEmpty()) {
            qWarning().nospace() << where << " The variable has not been prepared";
            variable->printInfo();
            continue;
        } else {
            oldValues = variable->values();
            newValues = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
        }
        if (oldValues == newValues)
            continue;
        variable->setValues(newValues);
        if (!self)
            return;
        if (announce) {
            VariableInfo info;
            info.setVarId(id);
            info.setDataType(type);
            info.setValue(value);
            info.setSample(record.value(kSample).toBool());
            info.setSampleTime(record.value(kSampleTime).toInt());
            emit variableChanged(info);
            if (!self)
                return;
        }
    }
}

void VariableMonitor::applyPasswords(const QJsonObject &object)
{
    const QJsonValue value = object.value(kUserPwd);
    if (!value.isObject()) {
        qWarning() << "VariableMonitor::readSocketTunnel: The userpwd is not an object";
        return;
    }
    const QJsonObject table = value.toObject();
    QStringList passwords;
    for (int i = 1; i <= 8; ++i)
        passwords.append(valueText(table.value(QString::number(i))));
    if (!g_panelUserSink)
        return;
    switch (g_panelUserSink->passwordsReceived(d()->sn, passwords)) {
    case PanelUserSink::NoUserManager:
        qWarning() << "View::showChangedUserDialog userManager is nullptr";
        break;
    case PanelUserSink::NoView:
        reportNoView();
        break;
    default:
        break;
    }
}

void VariableMonitor::applyStatus(const QJsonObject &object)
{
    d()->userPwdStatus = valueText(object.value(kStatus));
    if (!g_panelUserSink)
        return;
    if (g_panelUserSink->statusReceived(d()->sn, d()->userPwdStatus) == PanelUserSink::NoView)
        reportNoView();
}

void VariableMonitor::reportNoView()
{
    // Shown once the read has returned: a modal box runs its own event loop,
    // which must not run inside the socket's read slot.
    const QString text = d()->sn + QStringLiteral(" disconnect!");
    QMetaObject::invokeMethod(this, [text] { MessageBox::warning(text, nullptr); }, Qt::QueuedConnection);
}

void VariableMonitor::dealTunnelSocketError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    QTcpSocket *socket = d()->socketTunnel;
    if (!socket) {
        qWarning() << "VariableMonitor::dealTunnelSocketError: The socketTunnel is null";
        return;
    }
    qDebug() << tr("TunnelSocket错误：") << socket->errorString() << d()->checkTimes;
    releaseOwnSlot("dealTunnelSocketError");
}

void VariableMonitor::releaseOwnSlot(const char *where)
{
    VariableMonitorPrivate *p = d();
    if (isLanAddress(p->sn) || p->tunnelEnum < 0 || p->tunnelEnum >= MAX_TUNNELS)
        return;
    const QByteArray local = PGTunnelManage::localAddress(p->tunnelEnum).toLatin1();
    char record[TunnelKit::RecordSize] = {};
    if (TunnelKit::LocalMappingQuery(local.constData(), record) != 0
        || QByteArray(record + TunnelKit::RecordPeerOffset) != p->sn.toLocal8Bit())
        return;
    const int result = TunnelKit::pgTunnelConnectLocalDelete("", local.constData());
    qDebug() << where << "pgTunnelConnectLocalDelete == " << result;
}
