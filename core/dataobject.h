#pragma once

#include "ostrel_core_export.h"

#include "core/propertymanager.h"

#include <QObject>

class QDataStream;

// Base of every record: the data lives only in declared Qt properties, and
// copying and comparing go through PropertyManager by property name.
class OSTREL_CORE_EXPORT DataObject : public QObject
{
    Q_OBJECT
public:
    explicit DataObject(QObject *parent = nullptr);
    DataObject(const DataObject &other);
    DataObject &operator=(const DataObject &other);
    ~DataObject() override;

    bool operator==(const DataObject &other) const;
    bool operator!=(const DataObject &other) const;

    virtual QString tableName() const;
};

// Record stream form: the class name (QString), then a QByteArray holding all
// properties as one CBOR map keyed by property name.
OSTREL_CORE_EXPORT QDataStream &operator<<(QDataStream &stream, const DataObject &obj);
// Reads a record. A record of another class, or data that is not one whole
// CBOR map, is consumed, applies nothing and sets the stream's status to
// ReadCorruptData; a cut stream leaves ReadPastEnd.
OSTREL_CORE_EXPORT QDataStream &operator>>(QDataStream &stream, DataObject &obj);
