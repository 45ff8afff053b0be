/*
 * Supplies the project row's table name, "Project", and a create() that returns a row without a
 * parent.
 */
#include "project/projectpo.h"

ProjectPO::ProjectPO(QObject *parent)
    : PersistentObject(parent)
{
}

ProjectPO::~ProjectPO() = default;

PersistentObject *ProjectPO::create()
{
    return new ProjectPO;
}

QString ProjectPO::tableName() const
{
    return QStringLiteral("Project");
}
