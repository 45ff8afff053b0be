/*
 * Keeps one MemoryBlockVariable per project row of a device and decides for each write whether it
 * goes out on the panel's socket or through the cloud. Requests raised by a variable's signals
 * become text and enter setVarValue, the same road that direct callers and queued writes take.
 * Writing does not touch the local variable here; new values come in through the monitor. The
 * monitor is created by the first update() or startMonitor(), and later loads hand it the changed
 * variable map again.
 */
#include "devices/variablemanager.h"

#include "cloud/variableapi.h"
#include "core/apidialect.h"
#include "core/deviceinfo.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devices/memoryblockvariable.h"
#include "devices/variablemonitor.h"
#include "project/view/variantvo.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cmath>

class VariableManagerPrivate
{
public:
    ~VariableManagerPrivate();

    QMap<int, MemoryBlockVariable *> variables;
    QString sn;
    // Holds one text per id, so a second write queued for the same id replaces the first.
    QMap<int, QString> pendingWrites;
    QPointer<VariableMonitor> monitor;
    QTimer *updateTimer = nullptr;
};

// Runs while the manager's members are destroyed, before the QObject base deletes its children.
// The variables were created without a parent, so they have to be released here; deleteLater lets
// a variable that is still inside a signal call finish first.
VariableManagerPrivate::~VariableManagerPrivate()
{
    for (MemoryBlockVariable *variable : qAsConst(variables))
        variable->deleteLater();
    if (monitor) {
        monitor->stop();
        monitor->deleteLater();
    }
}

VariableManager::VariableManager(const QString &sn, const QList<VariantVO *> &variants, QObject *parent)
    : QObject(parent)
    , d(new VariableManagerPrivate)
{
    d->sn = sn;
    loadVariables(variants);
}

VariableManager::~VariableManager()
{
    stop();
}

// The row's length counts 16-bit words, hence the factor 2 to get bytes. A length of 4 with 4-byte
// elements gives 4 * 2 / 4 = 2 elements; a length of 1 gives 0 and is raised to 1.
int VariableManager::elementCount(int dataType, int dataLength)
{
    if (dataType == 8)
        return dataLength;
    const int size = MemoryBlockVariable::elementSize(dataType);
    if (size <= 0)
        return 1;
    const int count = dataLength * 2 / size;
    return count > 0 ? count : 1;
}

void VariableManager::loadVariables(const QList<VariantVO *> &variants)
{
    // Ids met in this load; what is missing from it afterwards is dropped. When two rows share an
    // id, the later one updates the object the earlier one made.
    QSet<int> seen;
    for (VariantVO *row : variants) {
        if (!row)
            continue;
        const int id = row->getId();
        int type = row->getDataType();
        int length = elementCount(type, row->getDataLength());
        bool isNumber = false;
        // Text that is not a plain decimal integer, such as "7.5" or an empty one, counts as 0.
        int projectValue = row->getValue().toInt(&isNumber, 10);
        if (!isNumber)
            projectValue = 0;

        // An existing object is updated in place, because screen items may hold its pointer and be
        // connected to its signals.
        MemoryBlockVariable *variable = d->variables.value(id);
        if (!variable) {
            variable = new MemoryBlockVariable(projectValue, type, length);
            connect(variable, &MemoryBlockVariable::requestSetValue, this, &VariableManager::reqSetValueAct);
            connect(variable, &MemoryBlockVariable::requestAddValue, this, &VariableManager::reqAddValueAct);
            d->variables.insert(id, variable);
        } else {
            variable->setProjectValue(projectValue);
            variable->setDataType(type);
            variable->setLength(length);
        }
        variable->setId(id);
        variable->setName(row->getShow());
        seen.insert(id);
    }

    for (auto it = d->variables.begin(); it != d->variables.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // Items that still show the variable keep it; it gets no more values.
        it.value()->disconnect(this);
        it = d->variables.erase(it);
    }

    // The monitor keeps its own copy of the map, so without this call it would go on updating
    // dropped variables and miss the new ones.
    if (d->monitor)
        d->monitor->setVariables(d->variables);
}

MemoryBlockVariable *VariableManager::getVariable(int id) const
{
    return d->variables.value(id);
}

QMap<int, MemoryBlockVariable *> VariableManager::variables() const
{
    return d->variables;
}

QString VariableManager::getSn() const
{
    return d->sn;
}

void VariableManager::setSn(const QString &sn)
{
    d->sn = sn;
    if (d->monitor)
        d->monitor->setSn(sn);
}

void VariableManager::setPage(int page)
{
    if (d->monitor)
        d->monitor->setPage(page);
}

int VariableManager::tunnelWrite(const QByteArray &bytes)
{
    if (!d->monitor) {
        qWarning() << "VariableManager::tunnelWrite: The monitor has not been started" << d->sn;
        return -1;
    }
    return d->monitor->tunnelWrite(bytes);
}

VariableMonitor *VariableManager::monitor() const
{
    return d->monitor;
}

bool VariableManager::isSocketCapable(const DeviceInfo *device, int apiMode)
{
    if (!device)
        return true;
    const QString firmware = device->firmwareVersion();
    if (firmware.size() < 10)
        return true;
    const QString version = firmware.mid(ApiDialect::forMode(apiMode).firmwareVersionOffset(), 8);
    return QString::compare(version, QLatin1String("7.0.3.59"), Qt::CaseSensitive) >= 0;
}

// Sums for whole-number types are rounded: 2.6 becomes "3" and -0.4 becomes "0". The bound of
// 9.0e18 keeps the conversion inside the range of a 64-bit integer.
QString VariableManager::addedValueText(int dataType, double value)
{
    if (dataType == 6)
        return QString::number(value, 'f', 6);
    // Rounded half away from zero; no "-0".
    if (std::isfinite(value) && std::fabs(value) < 9.0e18)
        return QString::number(qRound64(value));
    // Reached by values too large for that conversion and by infinities and NaN; they are
    // formatted directly as doubles.
    return QString::number(value, 'f', 0);
}

void VariableManager::setVarValue(int id, const QString &value, const FunSuccessAct &success,
                                  const FunFailedAct &failure)
{
    const QHash<QString, DeviceInfo> devices = DeviceManager::instance()->devices();
    const auto found = devices.constFind(d->sn);
    // Points into the local hash above, which therefore has to live until the last use of device.
    const DeviceInfo *device = found == devices.constEnd() ? nullptr : &found.value();
    if (device && device->bindStatus() == 4)
        return;
    const bool socketCapable = isSocketCapable(device, OstrelConfigureManager::instance()->apiMode());

    qDebug() << "VariableManager::setVarValue " << id << value;
    MemoryBlockVariable *variable = d->variables.value(id);
    if (!variable) {
        qWarning() << "VariableManager::setVariable: The var id " << id << " is not exist";
        return;
    }

    // Offline mode takes the socket whatever the firmware is. Otherwise the socket is chosen only
    // for a capable panel whose monitor has already received bytes from it; until then writes go
    // to the cloud.
    const bool lan = OstrelConfigureManager::instance()->isOfflineMode();
    bool bySocket = false;
    if (lan)
        bySocket = true;
    else if (socketCapable)
        bySocket = d->monitor && !d->monitor->isCloudFallback();

    if (bySocket) {
        if (d->monitor && d->monitor->isSocketConnected()) {
            QJsonObject object;
            object.insert(QStringLiteral("id"), id);
            object.insert(QStringLiteral("value"), value);
            object.insert(QStringLiteral("action"), QStringLiteral("setvalue"));
            // For id 5 and value "12" the panel gets {"action":"setvalue","id":5,"value":"12"}. A
            // result other than 0 falls through to the handling of a socket that is down.
            if (d->monitor->tunnelWrite(QJsonDocument(object).toJson(QJsonDocument::Compact)) == 0)
                return;
        }
        // The panel socket is down: outside LAN mode the cloud takes the
        // write; in LAN mode there is no other road.
        if (lan) {
            qWarning() << "VariableManager::setVarValue: The panel socket is not connected, the write failed"
                       << d->sn << id << value;
            if (failure)
                failure(QJsonObject());
            return;
        }
        qDebug() << "VariableManager::setVarValue: The panel socket is not connected, the write goes through the cloud"
                 << d->sn << id;
    }

    VariableAPI::setVariable(d->sn, id, variable->dataType(), value, success, failure);
}

void VariableManager::setVariable(const VariableInfo &variable, const FunSuccessAct &success,
                                  const FunFailedAct &failure)
{
    setVarValue(variable.varId(), variable.value(), success, failure);
}

void VariableManager::addPendingWrite(int id, const QString &value)
{
    d->pendingWrites.insert(id, value);
}

void VariableManager::uploadVariables(const QList<VariableInfo *> &values, const FunSuccessAct &success,
                                      const FunFailedAct &failure)
{
    VariableAPI::updateVariable(d->sn, values, success, failure);
}

// The queue is copied and emptied before sending, so a write queued meanwhile waits for the next
// success instead of being lost. Writes go out in ascending id order and are not queued again if
// they fail.
void VariableManager::sendPendingWrites()
{
    const QMap<int, QString> writes = d->pendingWrites;
    d->pendingWrites.clear();
    for (auto it = writes.constBegin(); it != writes.constEnd(); ++it)
        setVarValue(it.key(), it.value());
}

// Depends on sender(), so it works only when called through a variable's signal; a direct call
// ends at the null check.
void VariableManager::reqSetValueAct(const QString &value)
{
    auto *variable = qobject_cast<MemoryBlockVariable *>(sender());
    if (!variable) {
        qWarning() << "VariableManager::setVariables: -reqSetValueAct The var is null";
        return;
    }
    setVarValue(variable->id(), value);
}

void VariableManager::reqAddValueAct(double delta)
{
    auto *variable = qobject_cast<MemoryBlockVariable *>(sender());
    if (!variable) {
        qWarning() << "VariableManager::setVariables: -reqSetValueAct The var is null";
        return;
    }
    // The panel gets the finished sum, not the delta: a current value of 5 and a delta of -2 are
    // written as "3".
    setVarValue(variable->id(), addedValueText(variable->dataType(), variable->toDouble() + delta));
}

// Does nothing when a monitor exists, so update() and startMonitor() can both call it and share
// one monitor. Queued writes hang on the monitor's success signal.
void VariableManager::createMonitor()
{
    if (d->monitor)
        return;
    auto *monitor = new VariableMonitor(d->sn, this);
    d->monitor = monitor;
    monitor->setShowErrorMessage(false);
    monitor->setVariables(d->variables);
    connect(monitor, &BusinessOperator::success, this, &VariableManager::sendPendingWrites);
    connect(monitor, &VariableMonitor::variableChanged, this, &VariableManager::variableChanged);
}

void VariableManager::startMonitor(int msec)
{
    // A scheduled update() firing later would switch the repeat off again.
    if (d->updateTimer)
        d->updateTimer->stop();
    createMonitor();
    d->monitor->setRepeat(true);
    d->monitor->setRepeatInterval(msec);
    d->monitor->start();
    qDebug() << "VariableManager::startMonitor sn == " << d->sn;
    // For an address the monitor's constructor opens no connection, so it is opened here.
    if (VariableMonitor::isLanAddress(d->sn))
        d->monitor->ensureLocalNetSocket();
}

void VariableManager::update()
{
    if (d->updateTimer)
        d->updateTimer->stop();
    createMonitor();
    d->monitor->setRepeat(false);
    d->monitor->start();
}

void VariableManager::stop()
{
    if (d->updateTimer)
        d->updateTimer->stop();
    if (d->monitor) {
        d->monitor->stop();
        qDebug() << "VariableManager::stop()" << d->sn;
    }
}

// A one-shot request gets its own timer and is never merged. The others share updateTimer, where
// the earliest time wins: with 300 ms left, a request for 500 ms changes nothing and one for 100
// ms restarts the timer.
void VariableManager::scheduleUpdate(int msec, bool oneShot)
{
    if (oneShot) {
        QTimer::singleShot(msec, this, &VariableManager::update);
        return;
    }
    if (!d->updateTimer) {
        d->updateTimer = new QTimer(this);
        d->updateTimer->setSingleShot(true);
        connect(d->updateTimer, &QTimer::timeout, this, &VariableManager::update);
    }
    if (d->updateTimer->isActive() && d->updateTimer->remainingTime() <= msec)
        return;
    d->updateTimer->start(msec);
}
