#pragma once

#include "ostrel_project_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ProjectVO;

class DeviceObjectManagerPrivate;

// Keeps one device object per serial number: reloads the device's project
// database, checks the project and then builds or refreshes the device
// object, or carries out a pending up/download or PLC-download request of a
// device row. GUI thread only. The project-password prompt of the check
// runs a modal event loop.
class OSTREL_PROJECT_EXPORT DeviceObjectManager : public QObject
{
    Q_OBJECT

public:
    // Update flags.
    enum UpdateFlag { UpdateAddress = 1, UpdateProjectSetting = 2 };

    static DeviceObjectManager *instance();
    ~DeviceObjectManager() override;

    // Reload, check, then carry out a pending request (null) or build or
    // refresh the device object (returned). Null on any failure. An empty
    // path stands for the device's own "remote.dat".
    ProjectVO *updateDevice(const QString &sn, const QString &path, const int &flags);
    // Whether updateDevice() would have to reload; makes sn the current key
    // of the object store once it asks the device's store.
    bool needUpdate(const QString &sn, const QString &path, const int &flags);
    ProjectVO *getDeviceObject(const QString &sn) const;

    // A device row's request, served by the next updateDevice() of that
    // device once its check has passed; a failed check drops both.
    void setUpDownloadMode(const QString &sn, bool on);
    bool isUpDownloadMode(const QString &sn) const;
    void setPlcDownloadMode(const QString &sn, bool on);
    bool isPlcDownloadMode(const QString &sn) const;

    void removeDevice(const QString &sn, bool deleteObject);
    // A newly unpacked project: drops the device's two remembered project
    // passwords (keyring entry and settings marker) and its passed checks,
    // so the next check asks again.
    void forgetProjectPasswords(const QString &sn);

    // Hands the live-value monitors' panel-user answers to the device
    // objects; the program installs it once at start.
    static void installPanelUserSink();

public slots:
    // Forgets which devices passed their check in this run; the user
    // service's logout calls it.
    void clearVerifiedDevices();

signals:
    void progress(qulonglong done, qulonglong total);
    // A device row's pending request whose check has passed; the transfer
    // and PLC layers connect to them.
    void upDownloadRequested(const QString &sn);
    void plcDownloadRequested(const QString &sn);

private:
    DeviceObjectManager();

    friend class DeviceObjectManagerPrivate;
    std::unique_ptr<DeviceObjectManagerPrivate> d;
};
