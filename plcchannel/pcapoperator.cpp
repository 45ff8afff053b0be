/*
 * Relays Ethernet frames between a TAP interface that stands in for the panel and the code that
 * exchanges messages with the real one. initPcap chooses the device, regedit gives it the panel's
 * MAC and address, and setBRun(true) links it and starts the thread; the filter takes its address
 * at link time. run() reads a frame, matches it and hands it to relayFrame, which emits it through
 * sendRcv, while sendPacket injects in the other direction. The private lock guards addresses,
 * filter and route list and is not recursive, so methods that take it are called only while it is
 * free.
 */
#include "plcchannel/pcapoperator.h"

#include "core/appexit.h"
#include "core/applicationconfigmanager.h"
#include "platform/tapadapter.h"
#include "plcchannel/passthroughcodec.h"
#include "widgets/kit/messagebox.h"

#include <QDebug>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <pcap/pcap.h>
#include <sys/prctl.h>
#include <thread>

namespace {
constexpr int SnapLength = 65536;
// Atomic because run() reads it on the capture thread. The pause there is picked once, so a later
// change reaches it only at the next start.
std::atomic<PCapOperator::Variant> chosenVariant { PCapOperator::MainProgram };

QString dotted(const std::array<quint8, 4> &ip, int parts)
{
    QStringList p;
    for (int i = 0; i < parts; ++i)
        p << QString::number(ip[size_t(i)]);
    return p.join(QLatin1Char('.'));
}
} // namespace

class PCapOperatorPrivate
{
public:
    TapAdapter tap;
    std::atomic<bool> bRun { false };
    mutable std::mutex lock;           // the texts, the MAC and the filter
    QString devName;
    QString hostIp;
    QString broadcastIp;
    std::array<quint8, 6> macaddr {};
    std::array<quint8, 4> ipaddr {};
    // A handle with no interface behind it, made once and used only to compile filters for
    // Ethernet framing; the frames come from tap.
    pcap_t *dead = nullptr;
    bpf_program filter {};
    // True only while filter holds a compiled program. Without one, run() passes frames straight
    // to relayFrame.
    bool filterReady = false;
    // Together with the next three fields, what deleteRoutes needs to take the routes back even
    // after devName has changed.
    bool routesAdded = false;
    QString routeDevice;
    QString routeGateway;
    QStringList addedRoutes;
    bool multicastRouteLogged = false;
    std::atomic<bool> regeditOk { false };
    bool oversizeLogged = false;
    bool injectLogged = false;

    // Runs after the body of ~PCapOperator has waited for the thread, so no match is still using
    // the filter.
    ~PCapOperatorPrivate()
    {
        if (filterReady)
            pcap_freecode(&filter);
        if (dead)
            pcap_close(dead);
    }

    QString filterText() const
    {
        return QStringLiteral("((ether dst FF:FF:FF:FF:FF:FF) or (not ip) or ((ip) and ((src host %1) or (src host %2))))")
            .arg(hostIp, broadcastIp);
    }

    // The configured TAP interface, else the first TAP interface there is,
    // else the configured name made now when this process may.
    QString chooseDevice(QString *error)
    {
        const QString configured = ApplicationConfigManager::instance()
                                       ->getData(QStringLiteral("pcapInterface"), false, QStringLiteral("ostreltap0"))
                                       .toString();
        if (TapAdapter::interfaceExists(configured))
            return configured;
        const QStringList taps = TapAdapter::tapInterfaces();
        if (!taps.isEmpty())
            return taps.first();
        // Only this last step is given error, so callers supply a standard text when it comes back
        // empty.
        if (TapAdapter::ensureInterface(configured, error))
            return configured;
        return QString();
    }
};

void PCapOperator::setVariant(Variant v)
{
    chosenVariant = v;
}

PCapOperator::Variant PCapOperator::variant()
{
    return chosenVariant;
}

// The first call creates the object, once even if several threads call together. It lives in that
// caller's thread, so a queued regedit runs there and not on the capture thread.
PCapOperator *PCapOperator::instance()
{
    static PCapOperator *one = new PCapOperator;
    return one;
}

PCapOperator::PCapOperator() : d(new PCapOperatorPrivate) {}

PCapOperator::~PCapOperator()
{
    // The flag must fall before wait(), or the loop would go on and wait() would not return.
    d->bRun = false;
    wait();
}

int PCapOperator::initPcap()
{
    qDebug() << "initPcap ";
    QString why;
    const QString dev = d->chooseDevice(&why);
    {
        // Stored even when empty; regedit then chooses again.
        std::lock_guard<std::mutex> g(d->lock);
        d->devName = dev;
    }
    qDebug() << "initPcap 000";
    if (dev.isEmpty()) {
        qWarning() << "PCapOperator::initPcap:" << why;
        if (variant() == MainProgram)
            MessageBox::warning(why.isEmpty() ? TapAdapter::missingAdapterText(QStringLiteral("ostreltap0")) : why);
        return -2;
    }
    qDebug() << "initPcap 111" << dev;
    return 1;
}

// Opens the adapter unless it is open already, then rebuilds the filter from the current address.
// setBRun calls it before the thread starts, and run() calls it again whenever the adapter is
// closed.
int PCapOperator::pcapLink()
{
    QString dev, filterText;
    {
        std::lock_guard<std::mutex> g(d->lock);
        dev = d->devName;
        filterText = d->filterText();
    }
    QString why;
    if (!d->tap.isOpen() && !d->tap.open(dev, &why)) {
        qDebug() << "pcapLink error === " << why << dev;
        return -1;
    }
    std::lock_guard<std::mutex> g(d->lock);
    if (!d->dead)
        d->dead = pcap_open_dead(DLT_EN10MB, SnapLength);
    // The old program is freed before pcap_compile overwrites the struct, or its memory would
    // leak. filterReady falls with it, so a failed compile leaves no freed program in use.
    if (d->filterReady) {
        pcap_freecode(&d->filter);
        d->filterReady = false;
    }
    if (d->hostIp.isEmpty())
        return 1; // no panel address yet: nothing to filter on
    if (d->dead && pcap_compile(d->dead, &d->filter, filterText.toLatin1().constData(), 1, PCAP_NETMASK_UNKNOWN) == 0)
        d->filterReady = true;
    else
        qWarning() << "PCapOperator::pcapLink: filter not compiled" << filterText;
    return 1;
}

void PCapOperator::setBRun(bool run)
{
    qDebug() << "[PCapOperator]setBRun bRun === " << (run ? "true" : "false");
    // Set before start(), since run() tests it at once. To stop, this is all that is needed: the
    // loop ends and closes the adapter on its own thread.
    d->bRun = run;
    if (!run)
        return;
    if (isRunning()) {
        // The previous run ends within one cycle and closes its handle.
        d->bRun = false;
        wait();
        d->bRun = true;
    }
    // pcapLink keeps an open adapter as it is, so closing first is what moves the capture to the
    // current devName. A failed link needs no handling here because run() tries again.
    d->tap.close();
    pcapLink();
    start();
    // The loop ends within a cycle once told.
    AppExit::endThread(this, [this] { d->bRun = false; });
}

bool PCapOperator::getBRun() const
{
    return d->bRun;
}

void PCapOperator::run()
{
    qDebug() << " PCapOperator::run()";
    // With one frame per cycle, 300 us caps the backend near 3300 frames a second and 5000 us caps
    // the main program at 200.
    const auto pause = std::chrono::microseconds(variant() == Backend ? 300 : 5000);
    // The pause bounds the rate (one frame per cycle): the system's default
    // timer slack of 50 us would stretch a 300 us pause by a sixth.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The first attempt is due at once. After a failure the next one waits a second, and only the
    // first failure in a row is logged.
    auto nextTry = std::chrono::steady_clock::now();
    bool failing = false;
    QByteArray frame;
    std::chrono::microseconds overslept(0);
    while (d->bRun) {
        if (!d->tap.isOpen()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextTry) {
                if (pcapLink() < 0) {
                    if (!failing)
                        qWarning() << "PCapOperator::run adhandle == null";
                    failing = true;
                    nextTry = now + std::chrono::seconds(1);
                } else {
                    failing = false;
                }
            }
            if (!d->tap.isOpen()) {
                // Short naps let the loop notice a fallen bRun quickly; sleeping out the whole
                // second would hold up whoever waits for the thread.
                QThread::msleep(10);
                continue;
            }
        }
        const int got = d->tap.next(&frame, 10);
        if (got == 1) {
            if (frame.size() > SnapLength) {
                if (!d->oversizeLogged)
                    qWarning() << "PCapOperator: frame of" << frame.size() << "bytes above the snap length dropped";
                d->oversizeLogged = true;
            } else {
                bool pass = true;
                {
                    // Held during the match so that pcapLink cannot free the program in use, and
                    // released before relayFrame, which takes the same lock.
                    std::lock_guard<std::mutex> g(d->lock);
                    if (d->filterReady) {
                        pcap_pkthdr h {};
                        h.caplen = bpf_u_int32(frame.size());
                        h.len = bpf_u_int32(frame.size());
                        pass = pcap_offline_filter(&d->filter, &h, reinterpret_cast<const u_char *>(frame.constData())) != 0;
                    }
                }
                if (pass)
                    relayFrame(reinterpret_cast<const unsigned char *>(frame.constData()), frame.size());
            }
        } else if (got < 0) {
            // After a read error the adapter is closed, and a later cycle reopens it through
            // pcapLink.
            d->tap.close();
        }
        // What the last pause overslept (waking late under load) comes off
        // this one, so the cycles keep the pause on average.
        const auto asleep = std::chrono::steady_clock::now();
        // With a 300 us pause and 60 us overslept last time, this sleeps 240 us; waking after 310
        // us carries 70 us over. The clamp keeps the next sleep from going negative and forgets
        // any excess beyond one pause.
        std::this_thread::sleep_for(pause - overslept);
        const auto slept = std::chrono::steady_clock::now() - asleep;
        overslept = std::clamp(std::chrono::duration_cast<std::chrono::microseconds>(slept - (pause - overslept)),
                               std::chrono::microseconds(0), pause);
    }
    qDebug() << "PCapOperator::run out while adhandle 000 == " << d->tap.isOpen();
    if (d->tap.isOpen()) {
        d->tap.close();
        qDebug() << "PCapOperator::run out while adhandle 111 == closed";
    }
}

// A second sieve behind the filter, on the 14-byte Ethernet header: destination in bytes 0-5,
// source in 6-11, type in 12-13. Called from run(), it emits on the capture thread, so a directly
// connected slot runs there too.
void PCapOperator::relayFrame(const unsigned char *frame, int length)
{
    if (length < 14)
        return;
    std::array<quint8, 6> mac;
    {
        std::lock_guard<std::mutex> g(d->lock);
        mac = d->macaddr;
    }
    // A frame addressed to the MAC the adapter has taken over is meant for this side and is not
    // relayed.
    if (std::equal(mac.begin(), mac.end(), frame))
        return;
    if (!std::equal(mac.begin(), mac.end(), frame + 6)) {
        // The type is big-endian: bytes 08 06 make 0x0806. From a foreign source, ARP (0x0806),
        // RARP (0x8035) and IPv4 (0x0800) are dropped, while other types still pass.
        const int type = frame[12] << 8 | frame[13];
        if (type == 0x0806 || type == 0x8035 || type == 0x0800)
            return;
    }
    emit sendRcv(PassThroughCodec::pcpFrame(reinterpret_cast<const char *>(frame), length));
}

// Frames that come while the adapter is closed are dropped, not queued. Both warnings share
// injectLogged, so only the first refusal of either kind is logged.
void PCapOperator::sendPacket(const unsigned char *data, int length)
{
    if (!d->tap.isOpen() || !data || length <= 0)
        return;
    if (length > SnapLength) {
        if (!d->injectLogged)
            qWarning() << "PCapOperator::sendPacket: frame of" << length << "bytes above the snap length not taken";
        d->injectLogged = true;
        return;
    }
    if (!d->tap.inject(reinterpret_cast<const char *>(data), length) && !d->injectLogged) {
        qWarning() << "PCapOperator::sendPacket: frame of" << length << "bytes not taken";
        d->injectLogged = true;
    }
}

void PCapOperator::regedit(const QString &mac, const QString &ip)
{
    // Cleared first, so each early return below counts as a failure.
    d->regeditOk = false;
    if (ip.split(QLatin1Char('.')).size() < 4 || mac.split(QLatin1Char(':')).size() < 6)
        return;
    std::array<quint8, 6> m {};
    std::array<quint8, 4> a {};
    if (!PassThroughCodec::parseMac(mac, &m) || !PassThroughCodec::parseHostIPv4(ip, &a)) {
        qWarning() << "PCapOperator::regedit: not a MAC and a host address, nothing changed:" << mac << ip;
        if (variant() == Backend)
            emit message(QStringLiteral("HMI macAddr == %1, ipAddr == %2: not a MAC and a host address").arg(mac, ip));
        return;
    }
    // Routes of an earlier address go before the adapter takes the new one.
    if (variant() == Backend && getRoutesAdded())
        deleteRoutes();
    QString dev;
    {
        // Taken only now because getRoutesAdded and deleteRoutes lock for themselves. The address
        // is stored before the adapter changes, so it stands even if a later step fails; a filter
        // already compiled keeps the old one until the next pcapLink.
        std::lock_guard<std::mutex> g(d->lock);
        d->macaddr = m;
        d->ipaddr = a;
        d->hostIp = dotted(a, 4);
        d->broadcastIp = dotted(a, 3) + QStringLiteral(".255");
        dev = d->devName;
    }
    for (quint8 b : a)
        qDebug() << "PCapOperator::regedit  ipaddr == " << b;
    for (quint8 b : m)
        qDebug() << "PCapOperator::regedit  macaddr == " << b;
    QString why;
    if (dev.isEmpty() || !TapAdapter::interfaceExists(dev)) {
        dev = d->chooseDevice(&why);
        std::lock_guard<std::mutex> g(d->lock);
        d->devName = dev;
    }
    if (dev.isEmpty()) {
        qWarning() << "PCapOperator::regedit:" << why;
        if (variant() == Backend)
            emit message(why.isEmpty() ? TapAdapter::missingAdapterText(QStringLiteral("ostreltap0")) : why);
        return;
    }
    qDebug() << "************** strmac " << QString(mac).remove(QLatin1Char(':'));
    // MAC and address, up, then the routes: Linux drops the routes of a down interface.
    if (!TapAdapter::readdress(dev, m, a, &why)) {
        qWarning() << "PCapOperator::regedit:" << why;
        if (variant() == Backend)
            emit message(why);
        return;
    }
    if (variant() != Backend) {
        d->regeditOk = true;
        return;
    }
    if (!d->multicastRouteLogged) {
        // "234.0.0.0 mask 240.0.0.0" names no network of that mask; the system refuses it.
        qWarning() << "PCapOperator::regedit: the route 234.0.0.0 mask 240.0.0.0 is left out (no network of that mask)";
        d->multicastRouteLogged = true;
    }
    // The panel's subnet, its gateway .234, the subnet broadcast and the
    // limited broadcast, all through that gateway on the adapter.
    const QString gateway = dotted(a, 3) + QStringLiteral(".234");
    const QStringList destinations { dotted(a, 3) + QStringLiteral(".0/24"), gateway + QStringLiteral("/32"),
                                     dotted(a, 3) + QStringLiteral(".255/32"), QStringLiteral("255.255.255.255/32") };
    QStringList added;
    QString failed;
    for (const QString &dst : destinations) {
        QString out;
        // "replace" overwrites an equal route where "add" would fail. deleteRoutes names the same
        // gateway, metric and device to hit these routes, so change them in both places.
        const bool ok = TapAdapter::runIp({ QStringLiteral("route"), QStringLiteral("replace"), dst, QStringLiteral("via"),
                                            gateway, QStringLiteral("metric"), QStringLiteral("291"),
                                            QStringLiteral("dev"), dev },
                                          &out);
        qDebug() << " execute ip route replace" << dst << " result -> " << out;
        if (ok) {
            added << dst;
        } else if (failed.isEmpty()) {
            // The first refusal is kept for the message, and the loop still tries the remaining
            // routes.
            failed = QStringLiteral("ip route replace %1 via %2 dev %3: %4").arg(dst, gateway, dev, out.trimmed());
        }
    }
    {
        std::lock_guard<std::mutex> g(d->lock);
        // Set even when routes were refused, so that deleteRoutes takes back those that did go in.
        d->routesAdded = true;
        d->routeDevice = dev;
        d->routeGateway = gateway;
        d->addedRoutes = added;
    }
    if (!failed.isEmpty()) {
        qWarning() << "PCapOperator::regedit: a route was refused:" << failed;
        emit message(failed);
        return;
    }
    d->regeditOk = true;
    emit message(QStringLiteral("3"));
}

bool PCapOperator::lastRegeditSucceeded() const
{
    return d->regeditOk;
}

bool PCapOperator::getRoutesAdded() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->routesAdded;
}

QStringList PCapOperator::addedRoutes() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->addedRoutes;
}

bool PCapOperator::deleteRoutes()
{
    QStringList routes;
    QString dev, gateway;
    {
        // Copied so that the ip commands run without the lock, which relayFrame needs for each
        // frame.
        std::lock_guard<std::mutex> g(d->lock);
        if (!d->routesAdded)
            return true;
        routes = d->addedRoutes;
        dev = d->routeDevice;
        gateway = d->routeGateway;
    }
    // An interface that is gone has taken its routes with it; then only the record is cleared.
    if (TapAdapter::interfaceExists(dev)) {
        for (const QString &dst : routes) {
            QString out;
            TapAdapter::runIp({ QStringLiteral("route"), QStringLiteral("del"), dst, QStringLiteral("via"), gateway,
                                QStringLiteral("metric"), QStringLiteral("291"), QStringLiteral("dev"), dev },
                              &out);
        }
        QString out;
        // Taking the link down also drops routes still on it; the next regedit brings it up again
        // through readdress.
        TapAdapter::runIp({ QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dev"), dev,
                            QStringLiteral("down") },
                          &out);
    }
    std::lock_guard<std::mutex> g(d->lock);
    d->routesAdded = false;
    d->addedRoutes.clear();
    return true;
}

// Blocks the caller for up to 30 s to start and 30 s more to finish. The arguments reach the
// program without a shell, so spaces in them need no quoting. Failures also come back as text, not
// as a status.
QString PCapOperator::executeCmd(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const QString command = (QStringList { program } + arguments).join(QLatin1Char(' '));
    QString result;
    if (!p.waitForStarted(30000)) {
        result = QStringLiteral(" execute ") + command + QStringLiteral(" waitForStarted failed");
    } else if (!p.waitForFinished(30000)) {
        result = QStringLiteral(" execute ") + command + QStringLiteral(" waitForFinished failed");
        // The killed child gets a second to be collected before the QProcess goes out of scope.
        p.kill();
        p.waitForFinished(1000);
    } else {
        const QString out = QString::fromUtf8(PassThroughCodec::textPart(p.readAll().trimmed()));
        qDebug() << " execute " << command << " result -> " << out;
        return QStringLiteral(" execute cmd ") + out;
    }
    qDebug() << result;
    return result;
}

// Checks in the order of chooseDevice but creates nothing; being allowed to make an interface
// counts as having one.
bool PCapOperator::isTapAdapterInstalled()
{
    const QString configured = ApplicationConfigManager::instance()
                                   ->getData(QStringLiteral("pcapInterface"), false, QStringLiteral("ostreltap0"))
                                   .toString();
    return TapAdapter::interfaceExists(configured) || !TapAdapter::tapInterfaces().isEmpty()
        || TapAdapter::hasNetAdmin();
}

bool PCapOperator::isWin10PcapBound()
{
    // The capture library is linked in; there is nothing further to bind.
    return pcap_lib_version() != nullptr;
}

// Like the getters below, returns a copy, since regedit may rewrite the field meanwhile.
QString PCapOperator::deviceName() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->devName;
}

QString PCapOperator::hostAddress() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->hostIp;
}

QString PCapOperator::broadcastAddress() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->broadcastIp;
}

std::array<quint8, 6> PCapOperator::panelMac() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->macaddr;
}

QString PCapOperator::filterText() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->filterText();
}

// Sums little-endian words, folds, inverts and swaps. Bytes 45 00 give the word 0x0045, inverted
// 0xffba, swapped 0xbaff, the same number that big-endian words would give.
int PCapOperator::checksum(const unsigned char *data, int length)
{
    if (!data || length <= 0)
        return -1;
    quint32 sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2)
        sum += quint32(data[i] | data[i + 1] << 8);
    // An odd last byte counts as if a zero byte followed it.
    if (i < length)
        sum += data[i];
    // Carries are added back in until none is left; one fold may not do: 0x1ffff gives 0x10000,
    // then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    const quint16 c = quint16(~sum);
    return quint16((c >> 8) | (c << 8));
}
