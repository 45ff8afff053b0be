/*
 * Supplies the table name "RemoteOption" and a create() that returns a row without a parent.
 */
#include "project/remoteoptionpo.h"

RemoteOptionPO::RemoteOptionPO(QObject *parent)
    : PersistentObject(parent)
{
}

RemoteOptionPO::~RemoteOptionPO() = default;

PersistentObject *RemoteOptionPO::create()
{
    return new RemoteOptionPO;
}

QString RemoteOptionPO::tableName() const
{
    return QStringLiteral("RemoteOption");
}
