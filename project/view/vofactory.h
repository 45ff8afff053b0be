#pragma once

#include "ostrel_project_export.h"

#include <QMap>
#include <QString>
#include <QStringList>

class ViewObject;

// Makes view objects by table name. Filled by its constructor on the
// first instance() call; the map never changes afterwards.
class OSTREL_PROJECT_EXPORT VOFactory
{
public:
    using Creator = ViewObject *(*)();

    static VOFactory *instance();

    virtual ~VOFactory();
    virtual void release();
    // False, and no change, for a name that is registered already.
    virtual bool registerVO(const QString &name, Creator creator);
    // Ascending.
    virtual QStringList tableNames() const;
    // Null for a name that is not registered (exact, case-sensitive).
    virtual ViewObject *create(const QString &name) const;

private:
    VOFactory();

    QMap<QString, Creator> m_creators;
};
