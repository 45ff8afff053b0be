/*
 * Holds one variable's value and sampling settings as Qt properties over plain members, so they
 * can be read and written by name through the meta-object. Copying is declared by hand because
 * QObject disables its own.
 */
#pragma once

#include "ostrel_core_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// Record of one variable value.
class OSTREL_CORE_EXPORT VariableInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(int dataType READ dataType WRITE setDataType)
    Q_PROPERTY(bool sample READ sample WRITE setSample)
    Q_PROPERTY(int sampleTime READ sampleTime WRITE setSampleTime)
    Q_PROPERTY(int varId READ varId WRITE setVarId)
    Q_PROPERTY(QString value READ value WRITE setValue)
public:
    explicit VariableInfo(QObject *parent = nullptr);
    VariableInfo(const VariableInfo &other);
    VariableInfo &operator=(const VariableInfo &other);

    QString tableName() const override;

    int dataType() const { return m_dataType; }
    void setDataType(int value) { m_dataType = value; }
    bool sample() const { return m_sample; }
    void setSample(bool value) { m_sample = value; }
    int sampleTime() const { return m_sampleTime; }
    void setSampleTime(int value) { m_sampleTime = value; }
    int varId() const { return m_varId; }
    void setVarId(int value) { m_varId = value; }
    QString value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
private:
    int m_dataType = 0;
    bool m_sample = false;
    int m_sampleTime = 0;
    // Starts at -1, so a record whose id was not set differs from one with id 0.
    int m_varId = -1;
    // Kept as text whatever dataType says; setValue() neither converts it nor checks it.
    QString m_value;
};

Q_DECLARE_METATYPE(VariableInfo)

