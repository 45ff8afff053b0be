#pragma once

#include "ostrel_project_export.h"

#include <QList>
#include <QString>
#include <QVariant>

class QObject;

// Base of the table operators: makes view objects for rows of one table of
// the current device's store and fills them by property name.
class OSTREL_PROJECT_EXPORT BusinessObject
{
public:
    BusinessObject(const QString &poName, const QString &voName);
    virtual ~BusinessObject();

    // A new object for the row, owned by the caller; it is returned also
    // when the fill fails (with default values). Null only when the
    // view-object name is unknown.
    virtual QObject *createVo(int poId);
    // createVo() for every row, ascending id; null results are left out.
    virtual QList<QObject *> createVos();
    // The same for the rows whose property equals value; empty for a null value.
    virtual QList<QObject *> createVos(const QString &property, const QVariant &value);
    // Copies the row's same-named properties into vo.
    virtual bool updateVo(QObject *vo, int poId);
    virtual int count();

    QString poName() const { return m_poName; }
    QString voName() const { return m_voName; }

private:
    const QString m_poName;
    const QString m_voName;
};
