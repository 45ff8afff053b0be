#pragma once

#include "core/dataobject.h"

// In-memory copy of one row of a project table: one Qt property per column,
// named exactly as the column.
class PersistentObject : public DataObject
{
    Q_OBJECT
public:
    explicit PersistentObject(QObject *parent = nullptr);
    ~PersistentObject() override;

    QString tableName() const override;
};
