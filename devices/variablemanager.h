#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequest.h"
#include "core/variableinfo.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class DeviceInfo;
class MemoryBlockVariable;
class VariableManagerPrivate;
class VariableMonitor;
class VariantVO;

// The live variables of one device while its project is open, and the one
// way to write a value to the panel: on the monitor's socket ("setvalue") or
// through the cloud ("inter/varSet").
class OSTREL_DEVICES_EXPORT VariableManager : public QObject
{
    Q_OBJECT

public:
    VariableManager(const QString &sn, const QList<VariantVO *> &variants, QObject *parent = nullptr);
    ~VariableManager() override;

    // Creates, updates and drops variables to match the project's rows; the
    // objects of ids still present are kept.
    void loadVariables(const QList<VariantVO *> &variants);
    MemoryBlockVariable *getVariable(int id) const;
    QMap<int, MemoryBlockVariable *> variables() const;
    QString getSn() const;
    void setSn(const QString &sn);
    void setPage(int page);
    // The bytes go to the panel as they are; -1 without a connected socket.
    int tunnelWrite(const QByteArray &bytes);
    // Exactly one callback is called unless the device takes no writes
    // (bind status 4) or the id is unknown.
    void setVarValue(int id, const QString &value, const FunSuccessAct &success = FunSuccessAct(),
                     const FunFailedAct &failure = FunFailedAct());
    void setVariable(const VariableInfo &variable, const FunSuccessAct &success = FunSuccessAct(),
                     const FunFailedAct &failure = FunFailedAct());
    // Sent after the monitor's next successful turn.
    void addPendingWrite(int id, const QString &value);
    // Uploads the given values with the cloud's "inter/varUpload".
    void uploadVariables(const QList<VariableInfo *> &values, const FunSuccessAct &success = FunSuccessAct(),
                         const FunFailedAct &failure = FunFailedAct());
    void scheduleUpdate(int msec, bool oneShot);
    VariableMonitor *monitor() const;

    // Element count of a variable row: DataLength for booleans, otherwise the
    // words as elements of the type, at least 1.
    static int elementCount(int dataType, int dataLength);
    // Whether a panel with this device record takes writes on the socket:
    // no record, a short firmware text, or firmware not below "7.0.3.59".
    static bool isSocketCapable(const DeviceInfo *device, int apiMode);
    // The text a requestAddValue writes: fixed with 6 decimals for floats,
    // a whole number otherwise.
    static QString addedValueText(int dataType, double value);

signals:
    void variableChanged(const VariableInfo &variable);

public slots:
    void update();
    void startMonitor(int msec);
    void startMonitor() { startMonitor(1000); }
    void stop();

private:
    void createMonitor();
    void sendPendingWrites();
    void reqSetValueAct(const QString &value);
    void reqAddValueAct(double delta);

    std::unique_ptr<VariableManagerPrivate> d;
};
