#pragma once

#include "ostrel_core_export.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

class DeviceInfo;

// What differs between the cloud API modes, in one place: how a request
// carries its body and token, how a reply's envelope is judged, how a
// download is named and how device records are read. One immutable object
// per mode; mode 2 and mode 3 are the cloud's, any other mode has no
// envelope and no device lists.
class OSTREL_CORE_EXPORT ApiDialect
{
public:
    virtual ~ApiDialect();

    // The dialect of the configured API mode, read at each call.
    static const ApiDialect &current();
    static const ApiDialect &forMode(int apiMode);

    // 2 or 3; 0 for the dialect of any other mode.
    virtual int mode() const = 0;

    // --- Requests ---------------------------------------------------------
    // Content type of a POST with a body.
    virtual QByteArray postContentType() const;
    // Whether a POST body is form text; its "+" are then sent as "%2B".
    bool formBodies() const;
    // A parameter map is sent as a JSON object (otherwise as form text).
    virtual bool parametersAsJson() const;
    // The access token of a POST travels in this header; empty: as the
    // first form field "token".
    virtual QByteArray tokenHeader() const;

    // --- Replies ----------------------------------------------------------
    struct Verdict
    {
        // Unchecked: a success that leaves the request's data as it was.
        enum Kind { Success, Unchecked, MissingKey, ServerError };
        Kind kind = Success;
        QJsonObject data;     // Success: the payload (or the sign-in record)
        QString key;          // MissingKey: the envelope key that is absent
        QString text;         // ServerError: the cloud's text
        QJsonValue status;    // ServerError: the status member, for the log
    };
    // Judges an envelope that is a non-empty object without the forced
    // logout code; path is the request path (the sign-in reply is reshaped).
    virtual Verdict judge(const QJsonObject &envelope, const QString &path) const;

    // The file name of a download, from its Content-Disposition header or
    // its request path; false when there is none. Not yet made safe.
    virtual bool downloadName(const QString &contentDisposition, const QString &path, QString *name) const;

    // --- Records ----------------------------------------------------------
    // The key of the device array in a device list page; empty: none.
    virtual QLatin1String deviceListKey() const;
    virtual QLatin1String deviceSnKey() const;
    // The page's total device count (0 when it gives none).
    virtual uint deviceListTotal(const QJsonObject &page) const;
    // Fills a device from one entry of a device list (serial number
    // included); returns how many members had an unexpected type.
    virtual int readListedDevice(const QJsonObject &entry, uint total, DeviceInfo &device) const;
    // The same for a single device record.
    virtual int readDevice(const QJsonObject &record, DeviceInfo &device) const;
    // Where the eight-character version starts in a firmware text.
    virtual int firmwareVersionOffset() const;

protected:
    ApiDialect() = default;
    Q_DISABLE_COPY(ApiDialect)
};
