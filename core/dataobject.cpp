#include "core/dataobject.h"

#include <QDataStream>
#include <QDebug>
#include <QJsonDocument>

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
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QByteArray data = QJsonDocument(PropertyManager::toJsonObject(&obj)).toBinaryData();
    QT_WARNING_POP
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
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QJsonDocument document = QJsonDocument::fromBinaryData(data, QJsonDocument::Validate);
    QT_WARNING_POP
    if (!document.isObject()) {
        qWarning() << "&operator >>(QDataStream &stream, DataObject &obj): malformed record data";
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    PropertyManager::setProperties(&obj, document.object().toVariantMap());
    return stream;
}
