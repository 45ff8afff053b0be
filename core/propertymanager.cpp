/*
 * Moves values between the declared properties of QObjects and SQL records, query rows, variant
 * maps, JSON and other objects, matching by property name. classProperties builds one table per
 * class and thread; the setters take an index from it and end in writeAt, which tries a direct
 * meta-call, then its own conversions, then QMetaProperty::write. copyProperties, isEqual and the
 * variant exports walk the same table, while printProperties and toSqlRecord walk the meta-object
 * itself. The multi-value setters and copyProperties carry on after a failed write and report it
 * in the final result.
 */
#include "core/propertymanager.h"

#include "core/color.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// The property set of one class, looked up once per thread.
struct PropertyFacts
{
    int type = 0;
    int absoluteIndex = -1;
    bool writable = false;
    bool enumType = false;
    bool colorName = false;
};

struct ClassProperties
{
    QVector<QMetaProperty> properties;
    QVector<PropertyFacts> facts;
    QVector<QString> names;
    // For a name declared twice, say at 1 in a base class and at 5 in a derived one, both entries
    // hold 5, so resolved[i] == i marks the declarations that a write by name can reach.
    QVector<int> resolved;          // index that a write by name reaches
    QHash<QString, int> indexByName; // the most derived declaration wins

    // The field names of the last records seen, by position, with the
    // property each reaches. The rows of one query share their names' text,
    // so a name whose text is the one held here needs no hash lookup; the
    // held copy keeps that text alive, so the same text means the same name.
    struct SeenName
    {
        QString name;
        int index = -1;
    };
    // Mutable because lookups fill it through the const reference that classProperties hands out;
    // the table belongs to one thread, so no lock is needed.
    mutable QVector<SeenName> seenNames;

    // Returns the property index for the field at this position, or -1 when no property has that
    // name. A slot whose held name differs is refilled from the hash, so switching between queries
    // costs lookups but gives the same answers.
    int indexOfField(int position, const QString &name) const
    {
        if (position < seenNames.size()) {
            const SeenName &seen = seenNames.at(position);
            if (seen.name.isSharedWith(name))
                return seen.index;
        } else if (position < 64) {
            seenNames.resize(position + 1);
        } else {
            return indexByName.value(name, -1);
        }
        SeenName &seen = seenNames[position];
        seen.name = name;
        seen.index = indexByName.value(name, -1);
        return seen.index;
    }
};

// The returned reference stays valid until the thread ends: entries are not erased, and each table
// sits on the heap, so it keeps its address while the map grows. A setter that runs during a write
// may therefore add tables for other classes without disturbing the caller.
const ClassProperties &classProperties(const QMetaObject *meta)
{
    thread_local std::unordered_map<const QMetaObject *, std::unique_ptr<ClassProperties>> cache;
    auto it = cache.find(meta);
    if (it != cache.end())
        return *it->second;
    auto info = std::make_unique<ClassProperties>();
    const int count = meta->propertyCount();
    info->properties.reserve(count);
    info->facts.reserve(count);
    info->names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        info->properties.append(property);
        PropertyFacts facts;
        facts.type = property.userType();
        facts.absoluteIndex = property.propertyIndex();
        facts.writable = property.isWritable();
        facts.enumType = property.isEnumType();
        facts.colorName = name.endsWith(QLatin1String("Color"));
        info->facts.append(facts);
        info->names.append(name);
        // Indexes run from base to derived class and insert replaces an earlier entry, which is
        // how the last declaration comes to win.
        info->indexByName.insert(name, i);
    }
    info->resolved.reserve(count);
    for (int i = 0; i < count; ++i)
        info->resolved.append(info->indexByName.value(info->names.at(i)));
    return *cache.emplace(meta, std::move(info)).first->second;
}

// Writes a value that already has the property's exact type straight
// through the object's meta-call, as QMetaProperty::write does after its checks.
bool writeExact(QObject *object, const PropertyFacts &facts, const void *data, const QVariant &value)
{
    // The slots follow the layout that generated qt_metacall code reads: raw value, variant,
    // status, flags. Nothing is checked here, so the caller must already know that the property is
    // writable and that data points to exactly its type; another type would be read with the wrong
    // memory layout.
    int status = -1;
    int flags = 0;
    void *argv[] = {const_cast<void *>(data), const_cast<QVariant *>(&value), &status, &flags};
    QMetaObject::metacall(object, QMetaObject::WriteProperty, facts.absoluteIndex, argv);
    return true;
}

// Tells whether raw storage of the declared type can be passed in argv. An enum needs its value
// turned into an integer, a QVariant property expects a pointer to the variant itself rather than
// to its content, and an unknown type has no storage to construct.
bool isPlainType(const PropertyFacts &facts)
{
    return !facts.enumType && facts.type != QMetaType::QVariant && facts.type != QMetaType::UnknownType;
}

// Fills value in place: it must already be constructed with the property's type, because the
// getter's result is assigned into the storage that value.data() points to.
void readExact(const QObject *object, const PropertyFacts &facts, QVariant &value)
{
    int status = -1;
    void *argv[] = {value.data(), &value, &status};
    QMetaObject::metacall(const_cast<QObject *>(object), QMetaObject::ReadProperty, facts.absoluteIndex, argv);
}

const QString redactedText = QStringLiteral("******");

bool keepProperty(const QMetaProperty &property, int filter)
{
    // Each set bit is a further demand, so ReadWrite keeps only properties that are both readable
    // and writable, and 0 demands nothing.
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
    // The result may have another type than the property, so callers must test its type before
    // writing it raw. Text that no rule covers comes back unchanged and is left to QVariant's
    // conversion.
    switch (propertyType) {
    case QMetaType::Bool: {
        // " Yes " gives true and blank text gives false; "on" is in neither list and goes back as
        // text.
        const QStringRef t = text.midRef(0).trimmed();
        const auto is = [&t](const char *word) { return t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
        if (is("1") || is("true") || is("yes"))
            return true;
        if (t.isEmpty() || is("0") || is("false") || is("no"))
            return false;
        return text;
    }
    case QMetaType::Char:
        // A single character stands for itself: "5" gives code 53, not the number 5, and a code
        // above 255 gives 0. Longer or empty text is treated as a number below.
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
        // Hex needs the lower-case prefix: "0x1F" gives 31 as a qint64, which writeAt narrows for
        // an int property. If the digits do not parse, the text is returned as it came.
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
    // Tested before formatting, so the value of a secret property never enters the text.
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
        // A name redeclared in a derived class adds a second field here, whereas the hash and map
        // exports keep a single entry per name.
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
    const QMetaObject *sourceMeta = source->metaObject();
    const QMetaObject *destinationMeta = destination->metaObject();
    const ClassProperties &from = classProperties(sourceMeta);
    const ClassProperties &to = classProperties(destinationMeta);
    const bool sameClass = sourceMeta == destinationMeta;
    bool ok = true;
    // Ascending order matters for redeclared names. With "title" at 1 and 5 of the same class,
    // step 1 writes the base value into 5 and step 5 then overwrites it with the derived value.
    for (int i = 0; i < from.properties.size(); ++i) {
        const QMetaProperty &property = from.properties.at(i);
        if (sameClass && from.resolved.at(i) == i) {
            const PropertyFacts &facts = from.facts.at(i);
            // Read-only properties take the slower route below, where write returns false; the
            // copy then reports false although the walk goes on to the remaining properties.
            if (facts.writable && isPlainType(facts)) {
                // Same class, same slot: read and write through the meta-call directly.
                QVariant value(facts.type, nullptr);
                readExact(source, facts, value);
                writeExact(destination, facts, value.constData(), value);
                continue;
            }
        }
        const QVariant value = property.read(source);
        const int index = sameClass ? from.resolved.at(i) : to.indexByName.value(from.names.at(i), -1);
        // Like QObject::setProperty: an undeclared name becomes a dynamic property.
        const bool written = index >= 0 ? to.properties.at(index).write(destination, value)
                                        : destination->setProperty(property.name(), value);
        if (!written)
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
            int number = 0;
            if (value.canConvert<int>())
                number = value.toInt();
            // A 0 may be a real zero or a conversion that did not happen. Reading the storage
            // settles it, since a real zero reads as 0 again; the size test keeps memcpy from
            // reading past a smaller type.
            if (number == 0 && QMetaType::sizeOf(value.userType()) == int(sizeof(int)))
                std::memcpy(&number, value.constData(), sizeof(int)); // flags are stored as an int
            // Set flags come out joined as "A|B". A number without a matching key gives an empty
            // text and falls through to the plain conversion at the end.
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

namespace {

// Integers narrowed to an int property as QVariant::convert does (a plain cast).
bool narrowToInt(const QVariant &value, int *number)
{
    // The stored type decides which cast reads the data, so each case must name exactly that type.
    // High bits are dropped: 4294967295 becomes -1. Other types return false and leave number
    // untouched.
    switch (value.userType()) {
    case QMetaType::LongLong:
        *number = int(*static_cast<const qlonglong *>(value.constData()));
        return true;
    case QMetaType::ULongLong:
        *number = int(*static_cast<const qulonglong *>(value.constData()));
        return true;
    case QMetaType::UInt:
        *number = int(*static_cast<const uint *>(value.constData()));
        return true;
    default:
        return false;
    }
}

// The setters, single and bulk, end here. The index must come from info, and info must be the
// table of the object's own class; name serves only for dynamic properties. The steps go from
// cheap to general: same type, integer and text shortcuts, colour and enum handling, and last
// QMetaProperty::write.
bool writeAt(QObject *object, const ClassProperties &info, int index, const QString &name, const QVariant &value,
             bool allowDynamic)
{
    if (index < 0) {
        if (!allowDynamic)
            return false;
        // QObject::setProperty returns false when it stores a dynamic property, so false here does
        // not mean that the value was dropped.
        return object->setProperty(name.toLocal8Bit().constData(), value);
    }
    const PropertyFacts &facts = info.facts.at(index);
    if (!facts.writable)
        return false;

    const int propertyType = facts.type;
    const bool plainType = isPlainType(facts);
    const int valueType = value.userType();
    if (valueType == propertyType && plainType)
        return writeExact(object, facts, value.constData(), value);
    // Colour-named properties skip the shortcuts because their value must first pass through
    // Color. "0x10" for an int property is finished here: convertText gives a qint64 16, which is
    // narrowed to int. "12" stays text, passes on, and is converted by property.write at the end.
    if (plainType && !facts.colorName) {
        // The common conversions of rows and replies, without copying the value.
        int number = 0;
        if (propertyType == QMetaType::Int && narrowToInt(value, &number))
            return writeExact(object, facts, &number, value);
        if (valueType == QMetaType::QString) {
            const QVariant converted = convertText(*static_cast<const QString *>(value.constData()), propertyType);
            if (converted.userType() == propertyType)
                return writeExact(object, facts, converted.constData(), converted);
            if (propertyType == QMetaType::Int && narrowToInt(converted, &number))
                return writeExact(object, facts, &number, converted);
        }
    }

    QVariant converted = value;
    if (converted.userType() != propertyType) {
        if (facts.colorName) {
            QString text;
            if (converted.canConvert<QString>())
                text = converted.toString();
            else if (converted.canConvert<Color>())
                text = converted.value<Color>().text();
            converted = QVariant::fromValue(Color(text));
        }
        if (facts.enumType) {
            if (converted.userType() == QMetaType::QString) {
                const QMetaProperty &property = info.properties.at(index);
                const QMetaEnum enumerator = property.enumerator();
                const QByteArray keys = converted.toString().toLatin1();
                bool found = false;
                // Keys are looked up by name, for flags also as "A|B". When the name is unknown
                // the text is left for toInt below, so "2" still gives 2, while text that is no
                // number gives 0.
                const int number = property.isFlagType() ? enumerator.keysToValue(keys.constData(), &found)
                                                         : enumerator.keyToValue(keys.constData(), &found);
                if (found)
                    converted = number;
            }
            converted = converted.toInt();
        } else if (converted.userType() == QMetaType::QString) {
            converted = convertText(converted.toString(), propertyType);
        }
        // The type test is repeated because the steps above may have produced the exact type, as
        // when text has become a Color for a Color property.
        if (plainType) {
            if (converted.userType() == propertyType)
                return writeExact(object, facts, converted.constData(), converted);
            int number = 0;
            if (propertyType == QMetaType::Int && narrowToInt(converted, &number))
                return writeExact(object, facts, &number, converted);
        }
    }

    const QMetaProperty &property = info.properties.at(index);
    const bool ok = property.write(object, converted);
    if (!ok) {
        qWarning().noquote() << "PropertyManager::setProperty: Failed to set property"
                             << PropertyManager::className(object) << property.name()
                             << QStringLiteral("QVariant::%1(%2)")
                                    .arg(property.type() == QVariant::UserType
                                             ? QStringLiteral("UserType")
                                             : QString::fromLatin1(QVariant::typeToName(property.type())))
                                    .arg(int(property.type()))
                             << property.typeName()
                             << shownValue(property.name(), value)
                             << shownValue(property.name(), converted);
    }
    return ok;
}

bool writeByName(QObject *object, const ClassProperties &info, const QString &name, const QVariant &value,
                 bool allowDynamic)
{
    return writeAt(object, info, info.indexByName.value(name, -1), name, value, allowDynamic);
}

} // namespace

bool PropertyManager::setProperty(QObject *object, const QString &name, const QVariant &value, bool allowDynamic)
{
    if (!object || !object->metaObject())
        return false;
    return writeByName(object, classProperties(object->metaObject()), name, value, allowDynamic);
}

bool PropertyManager::setProperty(QObject *object, const QSqlField &field, bool allowDynamic)
{
    return setProperty(object, field.name(), field.value(), allowDynamic);
}

bool PropertyManager::setProperties(QObject *object, const QSqlRecord &record, bool allowDynamic)
{
    bool ok = true;
    // Comes before the object test, so an empty record succeeds even with a null object; the map
    // and query variants keep the same order.
    if (record.isEmpty())
        return true;
    if (!object || !object->metaObject())
        return false;
    const ClassProperties &info = classProperties(object->metaObject());
    const int count = record.count();
    for (int i = 0; i < count; ++i) {
        const QSqlField field = record.field(i);
        const QString name = field.name();
        // Names match with exact case. A column without a property makes the result false, but the
        // following columns are still written.
        if (!writeAt(object, info, info.indexOfField(i, name), name, field.value(), allowDynamic))
            ok = false;
    }
    return ok;
}

struct PropertyManager::QueryColumns::Data
{
    const QMetaObject *meta = nullptr;
    QVector<QString> names;
    QVector<int> indexes; // the property each column reaches in meta's set, -1 none
};

PropertyManager::QueryColumns::QueryColumns(const QMetaObject *meta, const QSqlRecord &columns)
    : d(std::make_unique<Data>())
{
    d->meta = meta;
    const int count = columns.count();
    d->names.reserve(count);
    d->indexes.reserve(count);
    const ClassProperties *info = meta ? &classProperties(meta) : nullptr;
    for (int i = 0; i < count; ++i) {
        const QString name = columns.fieldName(i);
        d->names.append(name);
        // A null meta leaves -1 everywhere; no object's class equals it, so rows are then matched
        // by name.
        d->indexes.append(info ? info->indexByName.value(name, -1) : -1);
    }
}

// Defined here because unique_ptr needs the complete Data type to destroy it.
PropertyManager::QueryColumns::~QueryColumns() = default;

bool PropertyManager::setProperties(QObject *object, const QSqlQuery &query, const QueryColumns &columns,
                                    bool allowDynamic)
{
    const QueryColumns::Data &map = *columns.d;
    const int count = map.names.size();
    if (count == 0)
        return true;
    // The query must stand on a row, for instance after next() returned true; before the first row
    // or past the last one isValid is false.
    if (!object || !object->metaObject() || !query.isValid())
        return false;
    const QMetaObject *meta = object->metaObject();
    const ClassProperties &info = classProperties(meta);
    // An object of another class than the map's is matched by name.
    const bool sameClass = meta == map.meta;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const QString &name = map.names.at(i);
        // The stored indexes number the properties of map.meta, so another class, even a derived
        // one, must look each name up again: a redeclared name would sit at a higher index there.
        const int index = sameClass ? map.indexes.at(i) : info.indexByName.value(name, -1);
        if (!writeAt(object, info, index, name, query.value(i), allowDynamic))
            ok = false;
    }
    return ok;
}

// Writes every key of a QVariantMap or QVariantHash.
template <typename Values>
static bool setPropertiesByName(QObject *object, const Values &values, bool allowDynamic)
{
    bool ok = true;
    if (values.isEmpty())
        return true;
    if (!object || !object->metaObject())
        return false;
    const ClassProperties &info = classProperties(object->metaObject());
    // A QVariantMap goes in key order and a QVariantHash in no fixed order, so setters that depend
    // on each other cannot count on a sequence.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!writeByName(object, info, it.key(), it.value(), allowDynamic))
            ok = false;
    }
    return ok;
}

bool PropertyManager::setProperties(QObject *object, const QVariantMap &values, bool allowDynamic)
{
    return setPropertiesByName(object, values, allowDynamic);
}

bool PropertyManager::setProperties(QObject *object, const QVariantHash &values, bool allowDynamic)
{
    return setPropertiesByName(object, values, allowDynamic);
}

QVariantHash PropertyManager::toVariantHash(const QObject *object, int filter)
{
    QVariantHash hash;
    if (!object)
        return hash;
    const ClassProperties &info = classProperties(object->metaObject());
    for (int i = 0; i < info.properties.size(); ++i) {
        const QMetaProperty &property = info.properties.at(i);
        // A redeclared name is inserted again at the later, more derived index, which replaces the
        // base value. With filter 0 an unreadable property gets an entry with an invalid value.
        if (keepProperty(property, filter))
            hash.insert(info.names.at(i), property.read(object));
    }
    return hash;
}

QVariantMap PropertyManager::toVariantMap(const QObject *object, int filter)
{
    QVariantMap map;
    if (!object)
        return map;
    const ClassProperties &info = classProperties(object->metaObject());
    for (int i = 0; i < info.properties.size(); ++i) {
        const QMetaProperty &property = info.properties.at(i);
        if (keepProperty(property, filter))
            map.insert(info.names.at(i), property.read(object));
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
    // Objects of different classes are equal when their exported names and values agree.
    // objectName is a declared property of QObject and counts too, here and in the loop below.
    if (a->metaObject() != b->metaObject())
        return toVariantHash(a) == toVariantHash(b);
    // The same names on both sides: the values compared one by one (of a
    // name given twice, the last), up to the first that differs.
    const ClassProperties &info = classProperties(a->metaObject());
    for (int i = 0; i < info.properties.size(); ++i) {
        const QMetaProperty &property = info.properties.at(i);
        if (info.resolved.at(i) == i && keepProperty(property, AllProperties) &&
            property.read(a) != property.read(b))
            return false;
    }
    return true;
}
