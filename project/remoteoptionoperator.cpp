/*
 * Passes "RemoteOption" to BusinessObject for both constructor arguments and leaves updateVo() to
 * the base class unchanged.
 */
#include "project/remoteoptionoperator.h"

RemoteOptionOperator::RemoteOptionOperator()
    : BusinessObject(QStringLiteral("RemoteOption"), QStringLiteral("RemoteOption"))
{
}

RemoteOptionOperator::~RemoteOptionOperator() = default;

bool RemoteOptionOperator::updateVo(QObject *vo, int poId)
{
    return BusinessObject::updateVo(vo, poId);
}
