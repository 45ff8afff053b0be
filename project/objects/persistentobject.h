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
};
