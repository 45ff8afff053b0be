#pragma once

#include "core/dataobject.h"
#include "ostrel_projectdb_export.h"

class PersistentObject;

// Base of the objects that screens, items and device services make from
// project rows on demand.
class OSTREL_PROJECTDB_EXPORT ViewObject : public DataObject
{
    Q_OBJECT
public:
    explicit ViewObject(QObject *parent = nullptr);
    ~ViewObject() override;

    QString tableName() const override;

    // Copies a row of the class's own table straight into the members;
    // false (nothing copied) for any other row or a class without this road.
    virtual bool copyRow(const PersistentObject *row);
};
