#pragma once

#include <QList>
#include <QString>

// One address area of a device model.
class AddressRecord
{
public:
    AddressRecord() = default;
    // Type code 0 "BIT", 1 "WORD", 2 "DWORD"; any other code leaves the type empty.
    AddressRecord(const QString &name, int typeCode, const QString &format, const QString &range,
                  const QString &description);
    // The description is a source text, stored translated in the context "QObject".
    AddressRecord(const QString &name, int typeCode, const QString &format, const QString &range,
                  const char *sourceDescription);

    QString name;
    QString type;
    QString format;
    QString range;
    QString description;
};

class DeviceModelRecord
{
public:
    DeviceModelRecord() = default;
    DeviceModelRecord(const QString &name, const QList<AddressRecord> &addresses)
        : name(name), addresses(addresses) {}

    QString name;
    QList<AddressRecord> addresses;
};

class ServiceRecord
{
public:
    ServiceRecord() = default;
    ServiceRecord(const QString &name, const QList<DeviceModelRecord> &models)
        : name(name), models(models) {}

    QString name;
    QList<DeviceModelRecord> models;
};

// Reads an address configuration file already opened. A count never goes
// beyond the lines still unread, so a corrupt count cannot exhaust memory.
QList<ServiceRecord> parseAddressConfig(const QByteArray &content);
