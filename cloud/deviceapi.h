/*
 * Declares static builders that each create one device request and return it. The success and
 * failure callbacks are passed along with the request, so the outcome comes through them and not
 * through the return value. The class holds no state.
 */
#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QString>
#include <QStringList>

// Request builders of the device endpoints.
class OSTREL_CLOUD_EXPORT DeviceAPI
{
public:
    // Only static members exist, so no instance can be made.
    DeviceAPI() = delete;

    // Code kinds of getQr.
    enum QrKind { ShareQr = 0, TransferQr = 1, AdminQr = 2, ObserverQr = 3 };

    // Null in an API mode other than 2 or 3.
    static ClientRequest *listDevice(int page, int pageSize, const FunSuccessAct &success,
                                     const FunFailedAct &failure);
    // Asks the device list endpoint for one serial number; takes no paging values.
    static ClientRequest *getDevice(const QString &sn, const FunSuccessAct &success,
                                    const FunFailedAct &failure);
    // Like the other calls that take only a serial number, it posts regardless of the API mode.
    static ClientRequest *getDeviceInfo(const QString &sn, const FunSuccessAct &success,
                                        const FunFailedAct &failure);
    static ClientRequest *getLocation(const QString &sn, const FunSuccessAct &success,
                                      const FunFailedAct &failure);
    // Takes no serial number and sends an empty body.
    static ClientRequest *listLocation(const FunSuccessAct &success, const FunFailedAct &failure);
    static ClientRequest *getCamera(const QString &sn, const FunSuccessAct &success,
                                    const FunFailedAct &failure);
    static ClientRequest *shareList(const QString &sn, const FunSuccessAct &success,
                                    const FunFailedAct &failure);
    // name is left out when empty.
    static ClientRequest *deviceBind(const QString &sn, const QString &key, const QString &name,
                                     const FunSuccessAct &success, const FunFailedAct &failure);
    // user is left out when it is -1.
    static ClientRequest *deviceUnbind(const QString &sn, qint64 user, const FunSuccessAct &success,
                                       const FunFailedAct &failure);
    // Sends both serial numbers with a single key.
    static ClientRequest *deviceRelace(const QString &oldSn, const QString &newSn, const QString &key,
                                       const FunSuccessAct &success, const FunFailedAct &failure);
    // name is left out when empty, groupId when it is -1.
    static ClientRequest *updateDevice(const QString &sn, const QString &name, int groupId,
                                       const FunSuccessAct &success, const FunFailedAct &failure);
    // Shares its endpoint with updateDevice(), but sends only the flag, so name and group are not
    // part of the request.
    static ClientRequest *updateDeviceTop(const QString &sn, bool isTop, const FunSuccessAct &success,
                                          const FunFailedAct &failure);
    // The camera text is sent even when it is empty.
    static ClientRequest *updateDeviceCamera(const QString &sn, const QString &camera,
                                             const FunSuccessAct &success, const FunFailedAct &failure);
    // groupId is sent as given; -1 does not leave it out.
    static ClientRequest *groupDevice(const QStringList &snList, int groupId,
                                      const FunSuccessAct &success, const FunFailedAct &failure);
    // kind takes a QrKind value and is translated to a word before sending. The codes are
    // requested for the whole list in one call.
    static ClientRequest *getQr(const QStringList &snList, int kind, const FunSuccessAct &success,
                                const FunFailedAct &failure);
    // qr is the text read from a code and is sent as it stands.
    static ClientRequest *scanQr(const QString &qr, const FunSuccessAct &success,
                                 const FunFailedAct &failure);
    // The serial numbers travel as one comma-separated text, so an item must not contain a comma.
    static ClientRequest *deviceShare(const QStringList &snList, const QString &user,
                                      const FunSuccessAct &success, const FunFailedAct &failure);
};
