/*
 * Turns typed calls about devices into cloud requests by filling a parameter map and handing it to
 * ClientRequest with the caller's callbacks. Most calls go through postSn() or postParams(), which
 * fix the shared timeout, and return the request that ClientRequest gives back. Only listDevice()
 * looks at the API mode; the others post to their "inter/" path whatever the mode is. Optional
 * values are left out of the map instead of being sent as placeholders, and lists of serial
 * numbers are joined into one text.
 */
#include "cloud/deviceapi.h"

#include "cloud/endpointlist.h"
#include "core/ostrelconfiguremanager.h"

#include <QDebug>
#include <QMap>
#include <QVariant>

namespace {

// Milliseconds, so 30 seconds; shared by every request built here.
constexpr int kTimeout = 30000;

using Params = QMap<QString, QVariant>;

// The path is converted as Latin-1, so it must stay within that character set.
ClientRequest *postParams(const char *path, const Params &params, const FunSuccessAct &success,
                          const FunFailedAct &failure)
{
    return ClientRequest::post(QString::fromLatin1(path), params, success, failure, true, kTimeout);
}

// Shortcut for endpoints whose only parameter is the serial number.
ClientRequest *postSn(const char *path, const QString &sn, const FunSuccessAct &success,
                      const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    return postParams(path, params, success, failure);
}

// Maps a QrKind to the word sent as "action". The parameter is a plain int, so a value outside the
// enum can arrive; it gives a null string.
QString qrAction(int kind)
{
    switch (kind) {
    case DeviceAPI::ShareQr: return QStringLiteral("share");
    case DeviceAPI::TransferQr: return QStringLiteral("transfer");
    case DeviceAPI::AdminQr: return QStringLiteral("admin");
    case DeviceAPI::ObserverQr: return QStringLiteral("observer");
    default: return QString();
    }
}

} // namespace

ClientRequest *DeviceAPI::listDevice(int page, int pageSize, const FunSuccessAct &success,
                                     const FunFailedAct &failure)
{
    // The mode decides more than the path: mode 2 posts "page" and "pageSize", mode 3 sends a GET
    // with "page_no" and "page_size". Page 2 with size 20 therefore travels as page=2 and
    // pageSize=20, or as page_no=2 and page_size=20.
    const int mode = OstrelConfigureManager::instance()->apiMode();
    Params params;
    if (mode == 2) {
        params.insert(QStringLiteral("page"), page);
        params.insert(QStringLiteral("pageSize"), pageSize);
        return postParams("inter/listDevice", params, success, failure);
    }
    if (mode == 3) {
        params.insert(QStringLiteral("page_no"), page);
        params.insert(QStringLiteral("page_size"), pageSize);
        return ClientRequest::get(QStringLiteral("devices"), params, success, failure, true, kTimeout);
    }
    // Any other mode sends nothing and returns null, so callers must test the result.
    qWarning() << "DeviceAPI::listDevice: Unsupported API mode" << mode;
    return nullptr;
}

ClientRequest *DeviceAPI::getDevice(const QString &sn, const FunSuccessAct &success,
                                    const FunFailedAct &failure)
{
    // Uses the same endpoint as listDevice() in mode 2, but sends a serial number in place of the
    // paging values.
    return postSn("inter/listDevice", sn, success, failure);
}

ClientRequest *DeviceAPI::getDeviceInfo(const QString &sn, const FunSuccessAct &success,
                                        const FunFailedAct &failure)
{
    return postSn("inter/getDeviceInfo", sn, success, failure);
}

ClientRequest *DeviceAPI::getLocation(const QString &sn, const FunSuccessAct &success,
                                      const FunFailedAct &failure)
{
    return postSn("inter/getLocation", sn, success, failure);
}

ClientRequest *DeviceAPI::listLocation(const FunSuccessAct &success, const FunFailedAct &failure)
{
    // There are no parameters; the empty QByteArray picks the post() overload that takes a body.
    return ClientRequest::post(QStringLiteral("inter/listLocation"), QByteArray(), success, failure,
                               true, kTimeout);
}

ClientRequest *DeviceAPI::getCamera(const QString &sn, const FunSuccessAct &success,
                                    const FunFailedAct &failure)
{
    return postSn("inter/getCamera", sn, success, failure);
}

ClientRequest *DeviceAPI::shareList(const QString &sn, const FunSuccessAct &success,
                                    const FunFailedAct &failure)
{
    return postSn("inter/shareList", sn, success, failure);
}

ClientRequest *DeviceAPI::deviceBind(const QString &sn, const QString &key, const QString &name,
                                     const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    params.insert(QStringLiteral("key"), key);
    // An empty name is not sent at all, so the cloud can tell it from a name that was given.
    if (!name.isEmpty())
        params.insert(QStringLiteral("name"), name);
    return postParams("inter/deviceBind", params, success, failure);
}

ClientRequest *DeviceAPI::deviceUnbind(const QString &sn, qint64 user, const FunSuccessAct &success,
                                       const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    // -1 stands for no user. Every other value is sent, 0 included; the cast selects the 64-bit
    // QVariant constructor, so large ids are not cut.
    if (user != -1)
        params.insert(QStringLiteral("user"), QVariant(static_cast<qlonglong>(user)));
    return postParams("inter/deviceUnbind", params, success, failure);
}

// The path is sent exactly as spelled here, so its spelling is part of the protocol. One key
// accompanies both serial numbers.
ClientRequest *DeviceAPI::deviceRelace(const QString &oldSn, const QString &newSn, const QString &key,
                                       const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("oldSn"), oldSn);
    params.insert(QStringLiteral("newSn"), newSn);
    params.insert(QStringLiteral("key"), key);
    return postParams("inter/deviceRelace", params, success, failure);
}

// Sends only the fields to be changed. With sn "A1", an empty name and groupId 5 the map holds
// just sn and groupId; with an empty name and -1 it holds sn alone.
ClientRequest *DeviceAPI::updateDevice(const QString &sn, const QString &name, int groupId,
                                       const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    if (!name.isEmpty())
        params.insert(QStringLiteral("name"), name);
    if (groupId != -1)
        params.insert(QStringLiteral("groupId"), groupId);
    return postParams("inter/updateDevice", params, success, failure);
}

// Posts to the updateDevice endpoint with isTop as the only change. The flag is sent for false as
// well, which is how a device is taken off the top.
ClientRequest *DeviceAPI::updateDeviceTop(const QString &sn, bool isTop, const FunSuccessAct &success,
                                          const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    params.insert(QStringLiteral("isTop"), isTop);
    return postParams("inter/updateDevice", params, success, failure);
}

ClientRequest *DeviceAPI::updateDeviceCamera(const QString &sn, const QString &camera,
                                             const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    // Sent even when empty, unlike the name in updateDevice().
    params.insert(QStringLiteral("camera"), camera);
    return postParams("inter/updateDevice", params, success, failure);
}

ClientRequest *DeviceAPI::groupDevice(const QStringList &snList, int groupId,
                                      const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    // {"A1", "B2"} travels as the single text "A1,B2"; an empty list gives an empty text, and the
    // request is still sent.
    params.insert(QStringLiteral("snList"), EndpointList::join(snList));
    // groupId is sent unconditionally; -1 has no special meaning here, unlike in updateDevice().
    params.insert(QStringLiteral("groupId"), groupId);
    return postParams("inter/groupDevice", params, success, failure);
}

ClientRequest *DeviceAPI::getQr(const QStringList &snList, int kind, const FunSuccessAct &success,
                                const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("snList"), EndpointList::join(snList));
    // The numeric kind never travels; kind 1 is sent as "transfer".
    params.insert(QStringLiteral("action"), qrAction(kind));
    return postParams("inter/getQr", params, success, failure);
}

ClientRequest *DeviceAPI::scanQr(const QString &qr, const FunSuccessAct &success,
                                 const FunFailedAct &failure)
{
    Params params;
    // The scanned text is passed on unchanged, without any check of its form.
    params.insert(QStringLiteral("qr"), qr);
    return postParams("inter/scanQr", params, success, failure);
}

ClientRequest *DeviceAPI::deviceShare(const QStringList &snList, const QString &user,
                                      const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("snList"), EndpointList::join(snList));
    // The user is a text here, while deviceUnbind() takes a numeric one.
    params.insert(QStringLiteral("user"), user);
    return postParams("inter/deviceShare", params, success, failure);
}
