/*
 * Holds one row of the variable table as plain values, reachable by typed accessors and by Qt
 * property name. VariantOperator::updateVo() reads Id, Show, Value, DataType and DataLength by
 * name and writes them into a VariantVO; the other columns stay in the row. Those five names
 * therefore have to match between the two classes and the list in updateVo(). The setters store
 * without checks or change signals.
 */
#pragma once

#include "project/persistentobject.h"

#include <QString>

// One panel variable.
class VariantPO : public PersistentObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(int ConType READ getConType WRITE setConType)
    Q_PROPERTY(int PlcRegIndex READ getPlcRegIndex WRITE setPlcRegIndex)
    Q_PROPERTY(int PlcStIndex READ getPlcStIndex WRITE setPlcStIndex)
    Q_PROPERTY(int Type READ getType WRITE setType)
    Q_PROPERTY(QString Show READ getShow WRITE setShow)
    Q_PROPERTY(QString Value READ getValue WRITE setValue)
    Q_PROPERTY(QString RegName READ getRegName WRITE setRegName)
    Q_PROPERTY(int Length READ getLength WRITE setLength)
    Q_PROPERTY(int DataType READ getDataType WRITE setDataType)
    Q_PROPERTY(int DataLength READ getDataLength WRITE setDataLength)
    Q_PROPERTY(QString Factory READ getFactory WRITE setFactory)
    Q_PROPERTY(QString Model READ getModel WRITE setModel)
    Q_PROPERTY(QString QXProtocol READ getQXProtocol WRITE setQXProtocol)
    Q_PROPERTY(short QXRegIndex READ getQXRegIndex WRITE setQXRegIndex)
    Q_PROPERTY(short QXAddrLength READ getQXAddrLength WRITE setQXAddrLength)
    Q_PROPERTY(int QXAddrValue READ getQXAddrValue WRITE setQXAddrValue)
    Q_PROPERTY(short QXRWProp READ getQXRWProp WRITE setQXRWProp)
    Q_PROPERTY(short QXConProp READ getQXConProp WRITE setQXConProp)
public:
    explicit VariantPO(QObject *parent = nullptr);
    ~VariantPO() override;

    // The new row has no parent; once a POManager holds it, the manager's clear() deletes it.
    static PersistentObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    int getConType() const { return m_ConType; }
    void setConType(int value) { m_ConType = value; }
    int getPlcRegIndex() const { return m_PlcRegIndex; }
    void setPlcRegIndex(int value) { m_PlcRegIndex = value; }
    int getPlcStIndex() const { return m_PlcStIndex; }
    void setPlcStIndex(int value) { m_PlcStIndex = value; }
    int getType() const { return m_Type; }
    void setType(int value) { m_Type = value; }
    QString getShow() const { return m_Show; }
    void setShow(const QString &value) { m_Show = value; }
    // Stays text whatever DataType says; no conversion happens here.
    QString getValue() const { return m_Value; }
    void setValue(const QString &value) { m_Value = value; }
    QString getRegName() const { return m_RegName; }
    void setRegName(const QString &value) { m_RegName = value; }
    // A separate value from DataLength, and the one of the two that is not copied to the view
    // object.
    int getLength() const { return m_Length; }
    void setLength(int value) { m_Length = value; }
    int getDataType() const { return m_DataType; }
    void setDataType(int value) { m_DataType = value; }
    // Copied unchanged to VariantVO, which counts it in 16-bit words, or in bits for the boolean
    // type.
    int getDataLength() const { return m_DataLength; }
    void setDataLength(int value) { m_DataLength = value; }
    QString getFactory() const { return m_Factory; }
    void setFactory(const QString &value) { m_Factory = value; }
    QString getModel() const { return m_Model; }
    void setModel(const QString &value) { m_Model = value; }
    QString getQXProtocol() const { return m_QXProtocol; }
    void setQXProtocol(const QString &value) { m_QXProtocol = value; }
    short getQXRegIndex() const { return m_QXRegIndex; }
    // A short holds -32768..32767. An int passed in is narrowed on the way, so 40000 would arrive
    // as -25536.
    void setQXRegIndex(short value) { m_QXRegIndex = value; }
    short getQXAddrLength() const { return m_QXAddrLength; }
    void setQXAddrLength(short value) { m_QXAddrLength = value; }
    // An int, unlike QXRegIndex and QXAddrLength, so values above 32767 fit.
    int getQXAddrValue() const { return m_QXAddrValue; }
    void setQXAddrValue(int value) { m_QXAddrValue = value; }
    short getQXRWProp() const { return m_QXRWProp; }
    void setQXRWProp(short value) { m_QXRWProp = value; }
    short getQXConProp() const { return m_QXConProp; }
    void setQXConProp(short value) { m_QXConProp = value; }

private:
    // 0 until set; POManager looks rows up by an int id.
    int m_Id = 0;
    int m_ConType = 0;
    int m_PlcRegIndex = 0;
    int m_PlcStIndex = 0;
    int m_Type = 0;
    QString m_Show;
    QString m_Value;
    QString m_RegName;
    int m_Length = 0;
    int m_DataType = 0;
    int m_DataLength = 0;
    QString m_Factory;
    QString m_Model;
    QString m_QXProtocol;
    // To widen this, change the property, both accessors and the member together; one left as
    // short would still cut the value.
    short m_QXRegIndex = 0;
    short m_QXAddrLength = 0;
    int m_QXAddrValue = 0;
    short m_QXRWProp = 0;
    short m_QXConProp = 0;
};
