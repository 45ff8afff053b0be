#include "core/propertymanager.h"

#include "core/color.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QSqlField>
#include <QSqlRecord>

namespace {

const QString redactedText = QStringLiteral("******");

bool keepProperty(const QMetaProperty &property, int filter)
{
    if ((filter & PropertyManager::Readable) && !property.isReadable())
        return false;
    if ((filter & PropertyManager::Writable) && !property.isWritable())
        return false;
    return true;
}

// Text values from outside (database rows, replies) converted by the
// property's type before the framework's own conversion.
QVariant convertText(const QString &text, int propertyType)
{
    switch (propertyType) {
    case QMetaType::Bool: {
        const QString t = text.toLower().trimmed();
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        if (t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no"))
            return false;
        return text;
    }
    case QMetaType::Char:
        if (text.size() == 1) {
            const ushort code = text.at(0).unicode();
            return QVariant::fromValue(static_cast<char>(code <= 255 ? code : 0));
        }
        Q_FALLTHROUGH();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Short:
        if (text.isEmpty())
            return 0;
        if (text.startsWith(QLatin1String("0x"))) {
            bool ok = false;
            const qint64 number = text.midRef(2).toLongLong(&ok, 16);
            if (ok)
                return number;
        }
        return text;
    default:
        return text;
    }
}

QString shownValue(const char *name, const QVariant &value)
{
    if (PropertyManager::isSecretName(name))
        return redactedText;
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

} // namespace

bool PropertyManager::isSecretName(const QString &name)
{
    return name.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("pwd"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("token"), Qt::CaseInsensitive);
}

bool PropertyManager::isSecretName(const char *name)
{
    return isSecretName(QString::fromLatin1(name));
}

bool PropertyManager::printProperties(const QObject *object)
{
    if (!object) {
        qWarning() << "PropertyManager::printProperties: null object";
        return false;
    }
    const QMetaObject *meta = object->metaObject();
    qDebug().noquote() << object->objectName() << "- all property:";
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        qDebug().noquote() << property.name() << ":" << shownValue(property.name(), property.read(object));
    }
    qDebug().noquote() << "_____________________";
    return true;
}

QSqlRecord PropertyManager::toSqlRecord(const QObject *object, int filter)
{
    QSqlRecord record;
    if (!object)
        return record;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!keepProperty(property, filter))
            continue;
        QSqlField field(QString::fromLatin1(property.name()));
        field.setValue(property.read(object));
        record.append(field);
    }
    return record;
}

bool PropertyManager::copyProperties(QObject *destination, const QObject *source)
{
    if (!destination || !source)
        return false;
    const QMetaObject *meta = source->metaObject();
    bool ok = true;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!destination->setProperty(property.name(), property.read(source)))
            ok = false;
    }
    return ok;
}

QString PropertyManager::className(const QObject *object)
{
    if (!object || !object->metaObject())
        return QString();
    return QString::fromLatin1(object->metaObject()->className());
}

QVariant PropertyManager::propertyValue(const QObject *object, const QString &name, int type)
{
    if (!object)
        return QVariant();
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name.toLocal8Bit().constData());
    if (index < 0)
        return QVariant();
    const QMetaProperty property = meta->property(index);
    QVariant value = property.read(object);
    if (type == QMetaType::QString) {
        if (property.isEnumType()) {
            const QMetaEnum enumerator = property.enumerator();
            const int number = value.toInt();
            const QByteArray keys = property.isFlagType() ? enumerator.valueToKeys(number)
                                                          : QByteArray(enumerator.valueToKey(number));
            if (!keys.isEmpty())
                return QString::fromLatin1(keys);
        }
        if (property.userType() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    value.convert(type);
    return value;
}

bool PropertyManager::setProperty(QObject *object, const QString &name, const QVariant &value, bool allowDynamic)
{
    QVariant converted = value;
    if (!object || !object->metaObject())
        return false;
    const QMetaObject *meta = object->metaObject();
    const QByteArray key = name.toLocal8Bit();
    const int index = meta->indexOfProperty(key.constData());
    if (index < 0) {
        if (!allowDynamic)
            return false;
        return object->setProperty(key.constData(), converted);
    }
    const QMetaProperty property = meta->property(index);
    if (!property.isWritable())
        return false;

    const int propertyType = property.userType();
    if (converted.userType() != propertyType) {
        if (key.endsWith("Color")) {
            QString text;
            if (converted.canConvert<QString>())
                text = converted.toString();
            else if (converted.canConvert<Color>())
                text = converted.value<Color>().text();
            converted = QVariant::fromValue(Color(text));
        }
        if (property.isEnumType()) {
            if (converted.userType() == QMetaType::QString) {
                const QMetaEnum enumerator = property.enumerator();
                const QByteArray keys = converted.toString().toLatin1();
                bool found = false;
                const int number = property.isFlagType() ? enumerator.keysToValue(keys.constData(), &found)
                                                         : enumerator.keyToValue(keys.constData(), &found);
                if (found)
                    converted = number;
            }
            converted = converted.toInt();
        } else if (converted.userType() == QMetaType::QString) {
            converted = convertText(converted.toString(), propertyType);
        }
    }

    const bool ok = property.write(object, converted);
    if (!ok) {
        qWarning().noquote() << "PropertyManager::setProperty: Failed to set property"
                             << className(object) << property.name()
                             << QStringLiteral("QVariant::%1(%2)")
                                    .arg(QString::fromLatin1(QVariant::typeToName(property.type())))
                                    .arg(int(property.type()))
                             << property.typeName()
                             << shownValue(property.name(), value)
                             << shownValue(property.name(), converted);
    }
    return ok;
}

bool PropertyManager::setProperty(QObject *object, const QSqlField &field, bool allowDynamic)
{
    return setProperty(object, field.name(), field.value(), allowDynamic);
}

bool PropertyManager::setProperties(QObject *object, const QSqlRecord &record, bool allowDynamic)
{
    bool ok = true;
    for (int i = 0; i < record.count(); ++i) {
        if (!setProperty(object, record.fieldName(i), record.value(i), allowDynamic))
            ok = false;
    }
    return ok;
}

bool PropertyManager::setProperties(QObject *object, const QVariantMap &values, bool allowDynamic)
{
    bool ok = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!setProperty(object, it.key(), it.value(), allowDynamic))
            ok = false;
    }
    return ok;
}

bool PropertyManager::setProperties(QObject *object, const QVariantHash &values, bool allowDynamic)
{
    bool ok = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!setProperty(object, it.key(), it.value(), allowDynamic))
            ok = false;
    }
    return ok;
}

QVariantHash PropertyManager::toVariantHash(const QObject *object, int filter)
{
    QVariantHash hash;
    if (!object)
        return hash;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (keepProperty(property, filter))
            hash.insert(QString::fromLatin1(property.name()), property.read(object));
    }
    return hash;
}

QVariantMap PropertyManager::toVariantMap(const QObject *object, int filter)
{
    QVariantMap map;
    if (!object)
        return map;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (keepProperty(property, filter))
            map.insert(QString::fromLatin1(property.name()), property.read(object));
    }
    return map;
}

QJsonObject PropertyManager::toJsonObject(const QObject *object, int filter)
{
    return QJsonObject::fromVariantHash(toVariantHash(object, filter));
}

bool PropertyManager::isEqual(const QObject *a, const QObject *b)
{
    if (!a || !b)
        return a == b;
    return toVariantHash(a) == toVariantHash(b);
}
