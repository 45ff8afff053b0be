#pragma once

#include "core/dataobject.h"
#include "ostrel_projectdb_export.h"

// In-memory copy of one row of a project table: one Qt property per column,
// named exactly as the column.
class OSTREL_PROJECTDB_EXPORT PersistentObject : public DataObject
{
    Q_OBJECT
public:
    explicit PersistentObject(QObject *parent = nullptr);
    ~PersistentObject() override;

    QString tableName() const override;

    // Writes one column's value into its property, with the property
    // setter's conversions; the row loader's fast road.
    using ColumnWriter = void (*)(PersistentObject *object, const QVariant &value);
    // Null for a name that is no column of the class.
    virtual ColumnWriter columnWriter(const QString &column) const;
    // The value of the integer key column (the first of Id, ID, id, iD) in
    // id; false when the class has none, and the store reads the property.
    virtual bool rowId(int *id) const;

    static bool isIntegerValue(const QVariant &value);
    static bool isNumberValue(const QVariant &value);
};
