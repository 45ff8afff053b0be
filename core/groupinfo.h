/*
 * Holds a group's values as Qt properties, through which the base class copies, compares and
 * streams them.
 */
#pragma once

#include "ostrel_core_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// Record of one device group.
class OSTREL_CORE_EXPORT GroupInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int id READ id WRITE setId)
    Q_PROPERTY(bool isTop READ isTop WRITE setIsTop)
public:
    explicit GroupInfo(QObject *parent = nullptr);
    // The copy gets no parent, whatever other has.
    GroupInfo(const GroupInfo &other);
    GroupInfo &operator=(const GroupInfo &other);

    QString tableName() const override;

    QString name() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    bool isTop() const { return m_isTop; }
    void setIsTop(bool value) { m_isTop = value; }
private:
    QString m_name;
    // -1 until an id is set, so a new record differs from one with id 0.
    int m_id = -1;
    bool m_isTop = false;
};

// Allows storage by value in a QVariant.
Q_DECLARE_METATYPE(GroupInfo)

