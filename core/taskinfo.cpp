/*
 * Builds and copies task records; copying goes through PropertyManager or the base class's
 * assignment, not member by member.
 */
#include "core/taskinfo.h"

TaskInfo::TaskInfo(int taskId)
    : DataObject(nullptr)
    , m_taskId(taskId)
{
}

TaskInfo::TaskInfo(const TaskInfo &other)
    : DataObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

TaskInfo &TaskInfo::operator=(const TaskInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

QString TaskInfo::tableName() const
{
    return QStringLiteral("TaskInfo");
}
