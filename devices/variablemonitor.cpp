/*
 * Carries a panel's values into the MemoryBlockVariable objects and announces the changes, fed by
 * a TCP socket to the panel or by cloud answers. On each turn createRequest() returns a cloud
 * request, sends SetPage on the socket, or does neither. Socket bytes pass through receiveData,
 * which cuts them into objects, and handleMessage, which sorts them into values, passwords and
 * status; cloud answers enter at successAct. Both roads for values end in applyRecords. Signal
 * handlers may delete the monitor or replace its socket, so members are used after such calls only
 * once that has been checked.
 */
#include "devices/variablemonitor.h"
#include "cloud/clientrequestoperator_p.h"

#include "cloud/addressapi.h"
#include "devices/memoryblockvariable.h"
#include "tunnel/pgtunnelmanage.h"
#include "platform/tunnelkit.h"
#include "widgets/kit/messagebox.h"
#include "core/signedinaccount.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaMethod>
#include <QTcpSocket>
#include <QVector>

#include <climits>
#include <cstring>

namespace {

// Shared by the monitors and not owned by them; null means that passwords and status are not
// passed on.
PanelUserSink *g_panelUserSink = nullptr;

const QString kData = QStringLiteral("data");
const QString kList = QStringLiteral("list");
const QString kSn = QStringLiteral("sn");
const QString kStatus = QStringLiteral("status");
const QString kUserPwd = QStringLiteral("userpwd");

// A value of these types is one text: a comma in it is no separator and an empty text is a real
// value. For other types applyRecords splits at commas and refuses an empty text.
bool isCharacterType(int type)
{
    return type == 7 || type == 9;
}

// Brings a value to the text form that variables store: the number 12 becomes "12", while null and
// a missing key become an empty text.
QString valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined() || value.isNull())
        return QString();
    return value.toVariant().toString();
}

// The default stands for a missing key only. The text "12" gives 12, null gives 0, and so does a
// number that is not whole, such as 1.5.
int intOf(const QJsonValue &value, int defaultValue = 0)
{
    if (value.isDouble())
        return value.toInt();
    if (value.isUndefined())
        return defaultValue;
    return value.toVariant().toInt();
}

// Reads a values message {"sn":"...","data":[{"dataType":n,"value":"...","varId":n,...},...]}
// straight from its bytes, without building a document. It accepts only that
// shape in plain form (integer numbers, string values, the record keys of a
// VariableInfo); for anything else it gives up and the message goes the
// general way, so both roads give the same result.
class ValuesReader
{
public:
    ValuesReader(const char *begin, const char *end)
        : p(begin)
        , end(end)
    {
    }

    // On false, sn and records may be half filled and must be thrown away. The keys may come in
    // either order; "data" is required, while a missing "sn" leaves the caller's text as it was.
    template<typename Record>
    bool read(QString *sn, QVector<Record> *records)
    {
        bool haveData = false;
        skipSpace();
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return false;
        for (;;) {
            // The key shares the message's bytes instead of copying them, so it must not outlive
            // the message; here it is only compared.
            QByteArray key;
            if (!rawKey(&key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            if (key == "sn") {
                if (!string(sn))
                    return false;
            } else if (key == "data") {
                // A repeated "data" key replaces the earlier list instead of adding to it.
                records->clear();
                if (!array(records))
                    return false;
                haveData = true;
            } else {
                return false;
            }
            skipSpace();
            if (take(','))
                continue;
            if (!take('}'))
                return false;
            break;
        }
        skipSpace();
        // Bytes left after the closing brace, or a message without "data", send the text to the
        // general parser.
        return p == end && haveData;
    }

private:
    template<typename Record>
    bool array(QVector<Record> *records)
    {
        if (!take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        for (;;) {
            skipSpace();
            Record record;
            if (!object(&record))
                return false;
            records->append(record);
            skipSpace();
            if (take(','))
                continue;
            return take(']');
        }
    }

    // Keys may be missing or come in any order; what is missing keeps the defaults of the record
    // type. An unknown key leaves ok false and so gives up the whole message, not just this
    // record.
    template<typename Record>
    bool object(Record *record)
    {
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            QByteArray key;
            if (!rawKey(&key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            bool ok = false;
            if (key == "varId")
                ok = integer(&record->varId);
            else if (key == "dataType")
                ok = integer(&record->dataType);
            else if (key == "value")
                ok = string(&record->value);
            else if (key == "sampleTime")
                ok = integer(&record->sampleTime);
            else if (key == "sample")
                ok = boolean(&record->sample);
            if (!ok)
                return false;
            skipSpace();
            if (take(','))
                continue;
            return take('}');
        }
    }

    // A key without escapes.
    bool rawKey(QByteArray *key)
    {
        if (!take('"'))
            return false;
        const char *start = p;
        while (p < end && *p != '"') {
            // A backslash would need decoding, and raw control characters are not valid in JSON
            // strings, so both are left to the general parser.
            if (*p == '\\' || uchar(*p) < 0x20)
                return false;
            ++p;
        }
        if (p == end)
            return false;
        *key = QByteArray::fromRawData(start, int(p - start));
        ++p;
        return true;
    }

    bool string(QString *out)
    {
        if (!take('"'))
            return false;
        const char *start = p;
        bool ascii = true;
        while (p < end && *p != '"') {
            const uchar c = uchar(*p);
            if (c == '\\' || c < 0x20)
                return false; // escapes go the general way
            // One byte of 0x80 or more switches to UTF-8 decoding; for pure ASCII the Latin-1
            // conversion gives the same text with less work.
            ascii = ascii && c < 0x80;
            ++p;
        }
        if (p == end)
            return false;
        const int size = int(p - start);
        if (ascii) {
            *out = QString::fromLatin1(start, size);
        } else {
            *out = QString::fromUtf8(start, size);
            // Bytes that are no UTF-8 are left to the general parser's verdict.
            if (out->contains(QChar::ReplacementCharacter))
                return false;
        }
        ++p;
        return true;
    }

    // Reads a whole number in JSON form that fits an int. On refusal the target is left unchanged.
    bool integer(int *out)
    {
        const char *start = p;
        if (p < end && *p == '-')
            ++p;
        const char *digits = p;
        qint64 v = 0;
        // Stopping after 11 digits keeps v far below the limit of qint64. A twelfth digit is then
        // still unread and is caught by the check further down.
        while (p < end && *p >= '0' && *p <= '9' && p - digits < 11) {
            v = v * 10 + (*p - '0');
            ++p;
        }
        // Refuses a lone minus and leading zeros, as JSON does: "0" passes, "007" does not.
        if (p == digits || (p - digits > 1 && *digits == '0'))
            return false;
        // A fraction or an exponent, as in 1.5 or 1e3, is left to the general parser, which knows
        // doubles.
        if (p < end && (*p == '.' || *p == 'e' || *p == 'E' || (*p >= '0' && *p <= '9')))
            return false;
        if (*start == '-')
            v = -v;
        // 2147483647 is the largest number taken; 2147483648 is refused rather than wrapped to a
        // negative id.
        if (v < INT_MIN || v > INT_MAX)
            return false;
        *out = int(v);
        return true;
    }

    bool boolean(bool *out)
    {
        // The length is checked first so that memcmp never reads past the end. Text such as
        // "truex" is refused by the caller, which then expects a comma or a closing brace.
        if (end - p >= 4 && memcmp(p, "true", 4) == 0) {
            p += 4;
            *out = true;
            return true;
        }
        if (end - p >= 5 && memcmp(p, "false", 5) == 0) {
            p += 5;
            *out = false;
            return true;
        }
        return false;
    }

    // Steps over c if it comes next and leaves the position alone otherwise, so callers can try
    // one character after another.
    bool take(char c)
    {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    // Next unread byte; end is one past the last. Neither owns the bytes, so the message must
    // outlive the reader.
    const char *p;
    const char *end;
};

} // namespace

PanelUserSink::~PanelUserSink() = default;

// One record of a values message, as a VariableInfo holds it.
struct VariableMonitor::ValueRecord
{
    // These defaults stand for keys that a record lacks. applyValues falls back to the same
    // values, which keeps both ways of reading a message in agreement.
    int varId = -1;
    int dataType = 0;
    QString value;
    bool sample = false;
    int sampleTime = 0;
};

class VariableMonitorPrivate : public ClientRequestOperatorPrivate
{
public:
    explicit VariableMonitorPrivate(VariableMonitor *owner);
    ~VariableMonitorPrivate() override;

    QString sn;
    // Guarded pointers, since the variables belong to others; a deleted one reads as null and is
    // then treated like an unknown id.
    QMap<int, QPointer<MemoryBlockVariable>> variables;
    int tunnelEnum = 9999;
    // Turns since the last status message or the last reconnect; createRequest acts on it at 15
    // and above 20.
    int checkTimes = 0;
    int checkRound = 0;
    QPointer<QTcpSocket> socketTunnel;
    int page = 0;
    // The page last sent to the panel; a new connection sets it to -1 so that the page is sent
    // again.
    int lastPage = 65535;
    // True until the first bytes arrive from a panel. Nothing sets it back, so once a panel has
    // spoken, turns without a socket no longer ask the cloud.
    bool cloudFallback = true;
    // Received bytes of the object not complete yet (and of objects being
    // split off during one read).
    QByteArray receiveBuffer;
    QString userPwdStatus;
    // Makes the first SetPage go out even if the page equals lastPage.
    bool forceSetPage = true;

    // Splitter state: where the scan goes on in receiveBuffer, where the
    // current object starts (-1 outside one or while dropping), its brace depth, and whether
    // the scan is inside a string or right after a backslash in one.
    int scanPos = 0;
    int objectStart = -1;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Inside an over-long object whose bytes are dropped; the scan state
    // above goes on, and reading resumes after the object closes.
    bool dropping = false;
};

VariableMonitorPrivate::VariableMonitorPrivate(VariableMonitor *owner)
    : ClientRequestOperatorPrivate(owner)
{
}

VariableMonitorPrivate::~VariableMonitorPrivate() = default;

// For a serial number the tunnel slot is looked up at once, which may already start a connection.
// An address, told by its dot, waits for ensureLocalNetSocket().
VariableMonitor::VariableMonitor(const QString &sn, QObject *parent)
    : ClientRequestOperator(new VariableMonitorPrivate(this), parent)
{
    d_func()->sn = sn;
    setShowErrorMessage(false);
    if (!isLanAddress(sn))
        lookUpSlot();
}

VariableMonitor::~VariableMonitor()
{
    releaseOwnSlot("VariableMonitor::~VariableMonitor");
    if (d_func()->socketTunnel) {
        // Disconnected before abort(), so that no socket signal calls into a monitor that is being
        // destroyed.
        d_func()->socketTunnel->disconnect(this);
        d_func()->socketTunnel->abort();
        d_func()->socketTunnel->deleteLater();
    }
}

VariableMonitorPrivate *VariableMonitor::d_func() const
{
    // The cast holds because the constructor gives the base class a VariableMonitorPrivate and
    // nothing else.
    return static_cast<VariableMonitorPrivate *>(BusinessOperator::d.get());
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
    return d_func()->sn;
}

// A serial number is looked up right away and gets a new socket if a slot is found. For an address
// the present socket stays until ensureLocalNetSocket() is called.
void VariableMonitor::setSn(const QString &sn)
{
    qDebug() << "VariableMonitor::setSn " << sn;
    d_func()->sn = sn;
    setShowErrorMessage(false);
    if (!isLanAddress(sn))
        lookUpSlot();
}

void VariableMonitor::setVariables(const QMap<int, MemoryBlockVariable *> &variables)
{
    d_func()->variables.clear();
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        d_func()->variables.insert(it.key(), QPointer<MemoryBlockVariable>(it.value()));
}

// Entries whose variable has been deleted stay in the map with a null pointer, so callers have to
// check the values.
QMap<int, MemoryBlockVariable *> VariableMonitor::variables() const
{
    QMap<int, MemoryBlockVariable *> map;
    for (auto it = d_func()->variables.constBegin(); it != d_func()->variables.constEnd(); ++it)
        map.insert(it.key(), it.value().data());
    return map;
}

void VariableMonitor::setPage(int page)
{
    d_func()->page = page;
}

int VariableMonitor::page() const
{
    return d_func()->page;
}

bool VariableMonitor::isCloudFallback() const
{
    return d_func()->cloudFallback;
}

// A socket object alone is not enough: the slot must be in range and the connection complete.
// While connecting this is still false.
bool VariableMonitor::isSocketConnected() const
{
    return d_func()->socketTunnel && d_func()->tunnelEnum < MAX_TUNNELS
        && d_func()->socketTunnel->state() == QAbstractSocket::ConnectedState;
}

int VariableMonitor::tunnelEnum() const
{
    return d_func()->tunnelEnum;
}

// Asks for the slot of this serial number and requests a tunnel after each miss, up to three
// times. If no slot turns up, no socket is opened, and createRequest tries again at its next long
// check.
void VariableMonitor::lookUpSlot()
{
    PGTunnelManage *tunnels = PGTunnelManage::instance();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int slot = tunnels->getSNPort(d_func()->sn);
        if (slot >= 0) {
            ensureSocket(slot);
            return;
        }
        tunnels->setTunnel(d_func()->sn);
    }
}

// Each slot has its own port on the local host: slot 3 is reached at PanelPort + 3. True means
// that connecting has begun, not that it has succeeded.
bool VariableMonitor::ensureSocket(int tunnelNum)
{
    qDebug() << "ensureSocket ==" << tunnelNum;
    if (tunnelNum == -1) {
        d_func()->tunnelEnum = 999;
        return false;
    }
    d_func()->tunnelEnum = tunnelNum;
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
    // A direct connection uses no tunnel; 0 is set only so that isSocketConnected() finds a slot
    // in range. releaseOwnSlot() leaves early for addresses and so never deletes the mapping of
    // the real slot 0.
    d_func()->tunnelEnum = 0;
    connectSocket(d_func()->sn, PanelPort);
    return true;
}

void VariableMonitor::connectSocket(const QString &host, quint16 port)
{
    if (QTcpSocket *old = d_func()->socketTunnel) {
        // The old socket is cut off first: abort() could otherwise still deliver signals here, and
        // its leftover data would mix with the new stream.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    auto *socket = new QTcpSocket(this);
    d_func()->socketTunnel = socket;
    connect(socket, &QTcpSocket::readyRead, this, &VariableMonitor::readSocketTunnel);
    connect(socket, &QAbstractSocket::errorOccurred, this, &VariableMonitor::dealTunnelSocketError);
    // Bytes of the previous connection never continue on a new one.
    resetReceive();
    // Returns at once, with the result arriving through signals. QHostAddress takes only a numeric
    // address; a host name would not be resolved.
    socket->connectToHost(QHostAddress(host), port, QIODevice::ReadWrite);
    d_func()->lastPage = -1;
}

// A result of 0 means that the bytes were handed to the socket, not that the panel received them.
// flush() pushes them out without waiting for the event loop.
int VariableMonitor::tunnelWrite(const QByteArray &bytes)
{
    if (!isSocketConnected()) {
        qWarning() << "VariableMonitor::tunnelWrite _socketTunnel is null || d->tunnelEnum < MAX_TUNNELS"
                   << d_func()->socketTunnel.data() << d_func()->tunnelEnum;
        return -1;
    }
    d_func()->socketTunnel->write(bytes);
    d_func()->socketTunnel->flush();
    return 0;
}

// Called for each turn of the operator. Null means that the cloud is not asked this time, either
// because the socket serves the values or because the cloud is no longer used.
ClientRequest *VariableMonitor::createRequest()
{
    VariableMonitorPrivate *p = d_func();
    ++p->checkTimes;
    // On the 21st turn without a status message the connection is set up anew, even if the socket
    // still looks connected. The counter restarts, so the next attempt is again 21 turns away.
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

    // Also met right after the reconnect above, because a new socket is still connecting at this
    // point.
    if (!isSocketConnected()) {
        if (!p->cloudFallback)
            return nullptr;
        return AddressAPI::listAddress(p->sn, p->variables.keys(), FunSuccessAct(), FunFailedAct());
    }

    // SetPage goes out when the page has changed, when it is forced, or on the 15th turn without a
    // status message. That last case repeats it before the reconnect on turn 21.
    if (p->checkTimes != 15 && p->page == p->lastPage && !p->forceSetPage)
        return nullptr;
    sendSetPage();
    return nullptr;
}

// Needs a connected socket, which the caller has checked. For page 3 the text holds
// "action":"SetPage" and "page":3 beside the serial number and the account name prefixed with
// "PC_".
void VariableMonitor::sendSetPage()
{
    VariableMonitorPrivate *p = d_func();
    QJsonObject object;
    object.insert(kSn, p->sn);
    object.insert(QStringLiteral("action"), QStringLiteral("SetPage"));
    object.insert(QStringLiteral("page"), p->page);
    object.insert(QStringLiteral("app"), QStringLiteral("PC_") + SignedInAccount::current().account());
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    p->socketTunnel->write(text);
    p->socketTunnel->flush();
    p->forceSetPage = false;
    p->lastPage = p->page;
    qDebug() << "VariableMonitor::createRequest: " << text;
}

// An answer for another serial number is handled as a failure and none of its values are applied;
// for a tunnelled panel the tunnel is then requested again and a found slot reconnected.
void VariableMonitor::successAct(const QJsonObject &data)
{
    VariableMonitorPrivate *p = d_func();
    const QString sn = data.value(kSn).toVariant().toString();
    if (sn != p->sn) {
        qWarning() << "VariableMonitor::successAct: Failed to update:The device sn " << p->sn
                   << "is diffrent from the recieved sn " << sn;
        // The failure handling may reach code that deletes this monitor, and p would then be
        // dangling.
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
    QTcpSocket *socket = d_func()->socketTunnel;
    if (!socket) {
        qWarning() << "VariableMonitor::readSocketTunnel _socketTunnel is a nullptr";
        return;
    }
    const QByteArray bytes = socket->readAll();
    if (!bytes.isEmpty())
        receiveData(bytes);
}

// Besides clearing the data this warns a receiveData() still on the stack: it compares scanPos
// with its own position, which is above 0 after a message, and stops when they differ.
void VariableMonitor::resetReceive()
{
    VariableMonitorPrivate *p = d_func();
    p->receiveBuffer.clear();
    p->scanPos = 0;
    p->objectStart = -1;
    p->depth = 0;
    p->inString = false;
    p->escaped = false;
    p->dropping = false;
}

// Splits a byte stream without message borders into JSON objects by counting depth outside
// strings. If {"a":1}{"b" arrives, the first 7 bytes are handled and removed; 4 bytes stay with
// objectStart 0 and scanPos 4, and the next read goes on from there.
void VariableMonitor::receiveData(const QByteArray &bytes)
{
    VariableMonitorPrivate *p = d_func();
    // Any byte from the panel proves that the socket road works, which ends the polling of the
    // cloud and lets setVarValue use the socket.
    p->cloudFallback = false;
    p->receiveBuffer.append(bytes);

    // One pass over the new bytes: the scan state carries over between
    // reads, so no byte is looked at twice. The state lives in locals while
    // scanning and goes back to the private part around every handler call.
    QPointer<VariableMonitor> self(this);
    int consumed = 0;
    // The scan works on this pointer throughout, so the buffer must not be changed inside the
    // loop; finished bytes are only counted in consumed and removed at the end.
    const char *data = p->receiveBuffer.constData();
    const int size = p->receiveBuffer.size();
    int i = p->scanPos;
    int objectStart = p->objectStart;
    int depth = p->depth;
    bool inString = p->inString;
    bool escaped = p->escaped;
    bool dropping = p->dropping;
    while (i < size) {
        if (objectStart < 0 && !dropping) {
            // Between objects: anything but an opening brace (spaces, zero
            // bytes, stray text) is skipped.
            const char *brace = static_cast<const char *>(memchr(data + i, '{', size_t(size - i)));
            if (!brace) {
                i = size;
                consumed = size;
                break;
            }
            i = int(brace - data);
            // The stray bytes before the brace are given up as well, so an unfinished object moves
            // to the front of the buffer afterwards.
            consumed = i;
            objectStart = i;
            depth = 1;
            inString = false;
            escaped = false;
            ++i;
            continue;
        }
        if (inString) {
            // Runs of plain string bytes are passed over in one go.
            if (escaped) {
                // The byte after a backslash is passed over unseen, so \" does not end the string.
                // Because the flag is kept between reads, this also holds when the backslash was
                // the last byte of the previous read.
                escaped = false;
                ++i;
            }
            while (i < size && data[i] != '"' && data[i] != '\\')
                ++i;
            if (i < size) {
                if (data[i] == '\\')
                    escaped = true;
                else
                    inString = false;
                ++i;
            }
            continue;
        }
        const char c = data[i];
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Braces and brackets share one count. Whether they pair up correctly is left to the
            // parser, which sees the whole object.
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            if (dropping) {
                // The end of the dropped object: what follows is read again.
                dropping = false;
                consumed = i + 1;
                ++i;
                continue;
            }
            const int start = objectStart;
            objectStart = -1;
            consumed = i + 1;
            // The state is stored as if the scan ended here, before the handler runs. A read
            // started from within the handler then begins after this object instead of handling it
            // twice.
            p->scanPos = consumed;
            p->objectStart = -1;
            p->depth = 0;
            p->inString = false;
            p->escaped = false;
            p->dropping = false;
            // The whole buffer is handed over as it is, saving a copy.
            if (start == 0 && i + 1 == size)
                handleMessage(p->receiveBuffer);
            else
                handleMessage(QByteArray::fromRawData(data + start, i + 1 - start));
            if (!self)
                return;
            // A handler may have replaced the socket and with it the buffer,
            // or read on through a nested event loop.
            if (p->scanPos != consumed || p->receiveBuffer.constData() != data)
                return;
        }
        ++i;
    }

    p->scanPos = i;
    p->objectStart = objectStart;
    p->depth = depth;
    p->inString = inString;
    p->escaped = escaped;
    p->dropping = dropping;
    // While dropping, none of the bytes seen are needed again, so the buffer does not grow however
    // long the object is.
    if (dropping)
        consumed = size;
    if (consumed > 0) {
        // Positions count from the start of the buffer, so they move down with it: after 7 bytes
        // are removed, scanPos 11 becomes 4.
        p->receiveBuffer.remove(0, consumed);
        p->scanPos -= consumed;
        if (p->objectStart >= 0)
            p->objectStart -= consumed;
    }
    if (p->receiveBuffer.size() > MaxReceiveBuffer) {
        // Only an unfinished object can be this long. Its bytes go, but the
        // scan keeps its depth and string state, so nothing inside the object
        // is taken for a message; the rest of it is dropped as it arrives.
        qWarning() << "VariableMonitor::readSocketTunnel: The receive buffer holds more than" << MaxReceiveBuffer
                   << "bytes without a complete message, dropped" << p->receiveBuffer.size() << "bytes";
        p->receiveBuffer.clear();
        p->scanPos = 0;
        p->objectStart = -1;
        p->dropping = true;
    }
}

// The text may point straight into the receive buffer and is valid only during this call; anything
// kept longer has to be copied out of it. Values messages take the fast reader first, and what it
// refuses is parsed as a document.
void VariableMonitor::handleMessage(const QByteArray &text)
{
    {
        QString sn;
        QVector<ValueRecord> records;
        ValuesReader reader(text.constData(), text.constData() + text.size());
        // Results of a refused read vanish with this block, so the general road starts clean.
        if (reader.read(&sn, &records)) {
            qDebug() << "readSocketTunnel a data as json == " << text.size();
            applyRecords(sn, records, false);
            return;
        }
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "VariableMonitor::readSocketTunnel: The received message is not a JSON object:"
                   << error.errorString() << text.left(200);
        return;
    }
    const QJsonObject object = document.object();
    qDebug() << "readSocketTunnel a data as json == " << text.size();
    // A status message is the sign of life that holds off the repeated SetPage and the reconnect.
    // It counts even if the message also carries passwords and is handled as those.
    if (object.contains(kStatus))
        d_func()->checkTimes = 0;
    // The first match wins: a message with "userpwd" is read for its passwords only, and "data"
    // beside "status" is not read.
    if (object.contains(kUserPwd))
        applyPasswords(object);
    else if (object.contains(kStatus))
        applyStatus(object);
    else if (object.contains(kData))
        applyValues(object, false);
}

// Turns a parsed message into records. The cloud keeps them under "list", the panel under "data".
// Nothing is applied until the whole array has been read, so a bad element leaves the variables as
// they were.
void VariableMonitor::applyValues(const QJsonObject &object, bool cloudForm)
{
    const QString sn = object.value(kSn).toVariant().toString();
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
    // An element that is no object spoils the whole list.
    QVector<ValueRecord> records;
    records.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            qWarning() << "JsonParser::toObjectList: The jsonArray is not a array of jsonobject";
            return;
        }
        const QJsonObject item = element.toObject();
        ValueRecord record;
        record.varId = intOf(item.value(QLatin1String("varId")), -1);
        record.dataType = intOf(item.value(QLatin1String("dataType")));
        record.value = valueText(item.value(QLatin1String("value")));
        const QJsonValue sample = item.value(QLatin1String("sample"));
        // Numbers and texts are taken too: 1 and "true" count as true, 0, "false" and an empty
        // text as false.
        record.sample = sample.isBool() ? sample.toBool() : sample.toVariant().toBool();
        record.sampleTime = intOf(item.value(QLatin1String("sampleTime")));
        records.append(record);
    }
    applyRecords(sn, records, cloudForm);
}

void VariableMonitor::applyRecords(const QString &sn, const QVector<ValueRecord> &records, bool cloudForm)
{
    VariableMonitorPrivate *p = d_func();
    const char *where = cloudForm ? "VariableMonitor::successAct:" : "VariableMonitor::readSocketTunnel:";
    // Cloud answers had their serial number checked in successAct. With a direct connection p->sn
    // is an address and cannot be compared with the serial number that the panel sends.
    if (!cloudForm && sn != p->sn && !isLanAddress(p->sn)) {
        qWarning().nospace() << where << " Failed to update:The device sn " << p->sn
                             << "is diffrent from the recieved sn " << sn;
        return;
    }

    // Asked once per message, so that no VariableInfo is filled when nobody listens.
    const bool announce = isSignalConnected(QMetaMethod::fromSignal(&VariableMonitor::variableChanged));
    // One record object serves every emission of this message.
    VariableInfo info;
    QPointer<VariableMonitor> self(this);
    for (const ValueRecord &record : records) {
        const int id = record.varId;
        const int type = record.dataType;
        const QString &value = record.value;
        // Looked up anew for each record, because a handler of the previous one may have replaced
        // the map through setVariables().
        const auto entry = p->variables.constFind(id);
        MemoryBlockVariable *variable = entry == p->variables.constEnd() ? nullptr : entry.value().data();
        if (!variable) {
            qCritical().nospace() << where << " The recived var is not in map " << id;
            continue;
        }
        // A record of another type is skipped and the old value stays, since its text would be
        // read by the wrong rules.
        if (variable->dataType() != type) {
            qCritical().nospace() << where << "  The recieved type is diffrent from the local var type"
                                  << "\r\n--recieved id: " << id << "--recieved type: " << type;
            variable->printInfo();
            continue;
        }
        QStringList newValues;
        if (isCharacterType(type)) {
            if (variable->toString() == value)
                continue;
            newValues = QStringList(value);
        } else if (value.isEmpty()) {
            qWarning().nospace() << where << " The variable has not been prepared";
            variable->printInfo();
            continue;
        } else {
            const QStringList oldValues = variable->values();
            if (!value.contains(QLatin1Char(','))) {
                // Equal texts are passed over, so a panel that repeats its values causes no
                // signals. The comparison is textual: "1" and "1.0" count as different.
                if (oldValues.size() == 1 && oldValues.first() == value)
                    continue;
                newValues = QStringList(value);
            } else {
                // Empty parts are kept so that the elements hold their positions: "1,,3" gives
                // three elements, the middle one empty.
                newValues = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
                if (newValues == oldValues)
                    continue;
            }
        }
        variable->setValues(newValues);
        // Setting the values can run signal handlers, and one of them may have deleted this
        // monitor.
        if (!self)
            return;
        if (announce) {
            info.setVarId(id);
            info.setDataType(type);
            info.setValue(value);
            info.setSample(record.sample);
            info.setSampleTime(record.sampleTime);
            emit variableChanged(info);
            if (!self)
                return;
        }
    }
}

// Collects the texts under "1" to "8" into a list where key "1" is index 0. A missing key gives an
// empty text, so the list has 8 entries whatever the panel sends.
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
    switch (g_panelUserSink->passwordsReceived(d_func()->sn, passwords)) {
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
    // Stored even when no sink is set.
    d_func()->userPwdStatus = valueText(object.value(kStatus));
    if (!g_panelUserSink)
        return;
    if (g_panelUserSink->statusReceived(d_func()->sn, d_func()->userPwdStatus) == PanelUserSink::NoView)
        reportNoView();
}

void VariableMonitor::reportNoView()
{
    // Shown once the read has returned: a modal box runs its own event loop,
    // which must not run inside the socket's read slot.
    const QString text = d_func()->sn + QStringLiteral(" disconnect!");
    // The text is captured by value and this is the context object, so the box is not shown if the
    // monitor is gone before the event loop gets to it.
    QMetaObject::invokeMethod(this, [text] { MessageBox::warning(text, nullptr); }, Qt::QueuedConnection);
}

// Only frees the tunnel mapping; no new socket is opened here. The next connection comes from the
// turn check in createRequest or from an explicit call.
void VariableMonitor::dealTunnelSocketError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    QTcpSocket *socket = d_func()->socketTunnel;
    if (!socket) {
        qWarning() << "VariableMonitor::dealTunnelSocketError: The socketTunnel is null";
        return;
    }
    qDebug() << tr("TunnelSocket错误：") << socket->errorString() << d_func()->checkTimes;
    releaseOwnSlot("dealTunnelSocketError");
}

// Deletes the local mapping of the slot, but only if its record still names this panel. The slot
// may have passed to another device since, and deleting by number alone would cut that one off.
// Addresses and slots out of range have no mapping to free.
void VariableMonitor::releaseOwnSlot(const char *where)
{
    VariableMonitorPrivate *p = d_func();
    if (isLanAddress(p->sn) || p->tunnelEnum < 0 || p->tunnelEnum >= MAX_TUNNELS)
        return;
    const QByteArray local = PGTunnelManage::localAddress(p->tunnelEnum).toLatin1();
    char record[TunnelKit::RecordSize] = {};
    // A result other than 0 means that there is no record to compare. The order matters, as the
    // buffer is read only after a successful query.
    if (TunnelKit::LocalMappingQuery(local.constData(), record) != 0
        || QByteArray(record + TunnelKit::RecordPeerOffset) != p->sn.toLocal8Bit())
        return;
    const int result = TunnelKit::pgTunnelConnectLocalDelete("", local.constData());
    qDebug() << where << "pgTunnelConnectLocalDelete == " << result;
}
