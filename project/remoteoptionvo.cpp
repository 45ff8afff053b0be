/*
 * Starts the options with the four-part colour text "0+0+0+0" and makes objects without a parent
 * through create().
 */
#include "project/remoteoptionvo.h"

RemoteOptionVO::RemoteOptionVO(QObject *parent)
    : ViewObject(parent)
    , m_TransparentColor(QStringLiteral("0+0+0+0"))
{
}

RemoteOptionVO::~RemoteOptionVO() = default;

ViewObject *RemoteOptionVO::create()
{
    return new RemoteOptionVO;
}

QString RemoteOptionVO::tableName() const
{
    return QStringLiteral("RemoteOption");
}
