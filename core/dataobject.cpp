#include "core/dataobject.h"

#include <QDataStream>
#include <QDebug>
#include <QCborMap>
#include <QCborValue>

DataObject::DataObject(QObject *parent)
    : QObject(parent)
{
}

DataObject::DataObject(const DataObject &other)
    : QObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

DataObject &DataObject::operator=(const DataObject &other)
{
    if (this != &other)
        PropertyManager::copyProperties(this, &other);
    return *this;
}

DataObject::~DataObject() = default;

bool DataObject::operator==(const DataObject &other) const
{
    return PropertyManager::isEqual(this, &other);
}

bool DataObject::operator!=(const DataObject &other) const
{
    return !PropertyManager::isEqual(this, &other);
}

QString DataObject::tableName() const
{
    return QStringLiteral("DataObject");
}

QDataStream &operator<<(QDataStream &stream, const DataObject &obj)
{
    // The properties as a CBOR map of their JSON values: the reader can check
    // any outside bytes before it uses them.
    const QByteArray data = QCborMap::fromJsonObject(PropertyManager::toJsonObject(&obj)).toCborValue().toCbor();
    stream << PropertyManager::className(&obj) << data;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, DataObject &obj)
{
    QString name;
    QByteArray data;
    stream >> name >> data;
    if (stream.status() != QDataStream::Ok) {
        qWarning() << "&operator >>(QDataStream &stream, DataObject &obj): truncated record stream";
        return stream;
    }
    const QString target = PropertyManager::className(&obj);
    if (name != target) {
        // The record is consumed so the stream stays in step, but a foreign
        // class is not applied to the target.
        qWarning().noquote() << "&operator >>(QDataStream &stream, DataObject &obj): "
                                + QStringLiteral("can't convert a object class ") + name
                                + QStringLiteral(" to ") + target;
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    // One whole CBOR map, nothing before or after it.
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || error.offset != data.size() || !value.isMap()) {
        qWarning() << "&operator >>(QDataStream &stream, DataObject &obj): malformed record data";
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    PropertyManager::setProperties(&obj, value.toMap().toJsonObject().toVariantMap());
    return stream;
}
