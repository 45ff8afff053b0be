#pragma once

#include "ostrel_transfer_export.h"

#include "cloud/clientrequestoperator.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class RequestConfigurationOperPrivate;

// Brings one device's project onto the PC and loads it: asks the cloud for
// the project's address, version and digest, downloads the archive into the
// device's project folder unless the local copy is current, unpacks it
// (FileUnCompressThread), reloads the device's object store
// (UpdatePOMapThread) and has DeviceObjectManager build the device object.
// Success means DeviceObjectManager::getDeviceObject() returns it.
//
// In LAN mode the archive is the "tmp.qxz" that the LAN fetch left in the
// folder; the two requests only serve as cues (the LAN rule ends them).
class OSTREL_TRANSFER_EXPORT RequestConfigurationOper : public ClientRequestOperator
{
    Q_OBJECT

public:
    RequestConfigurationOper(const QString &sn, int updateFlags, QObject *parent = nullptr);
    ~RequestConfigurationOper() override;

    QString sn() const;
    QString dataSource() const;
    QString downLoadFilePath() const;
    double version() const;
    int updateFlags() const;
    // A download that brings no new bytes for this long is cancelled (ms).
    void setStallTimeout(int msec);
    int stallTimeout() const;

    // The compact device row's project check: flags 3, the given Qt parent,
    // the progress dialog "验证云组态(<sn>)"; onSuccess runs when the project
    // passed, a failure shows the operator's text in a warning box.
    static RequestConfigurationOper *verify(const QString &sn, QObject *parent, const std::function<void()> &onSuccess);

public slots:
    ClientRequest *createRequest() override;
    void startDownLoad(const QJsonObject &data);
    void unCompressFile();
    void updatePOManager();
    void updateDeviceObject();

protected:
    RequestConfigurationOper(RequestConfigurationOperPrivate *dd, QObject *parent);
    void connectRequest() override;

private:
    RequestConfigurationOperPrivate *p() const;
    bool stepAllowed(const char *step) const;
    void reuseOrUnpack();
    void downloadArchive(const QString &address, bool get);
    void onDownloadSucceeded();
};

// Opens the projects of the listed devices one after the other: the
// project download (flags 3, progress dialog "打开云组态(<sn>)"), then
// addScreens with the serial number, then the next one; a failure ends the
// chain. A LAN panel's address serves as its serial number.
OSTREL_TRANSFER_EXPORT void openCloudConfigurations(const QStringList &serials,
                                                    const std::function<void(const QString &sn)> &addScreens);
