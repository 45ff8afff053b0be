#pragma once

#include "core/dataobject.h"

#include <QString>

// One row of the project's variable table as the screens use it.
class VariantVO : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(QString Show READ getShow WRITE setShow)
    Q_PROPERTY(QString Value READ getValue WRITE setValue)
    Q_PROPERTY(int DataType READ getDataType WRITE setDataType)
    Q_PROPERTY(int DataLength READ getDataLength WRITE setDataLength)
public:
    explicit VariantVO(QObject *parent = nullptr);
    VariantVO(const VariantVO &other);
    VariantVO &operator=(const VariantVO &other);
    ~VariantVO() override;

    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }
    // The shown name.
    QString getShow() const { return m_show; }
    void setShow(const QString &show) { m_show = show; }
    QString getValue() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    // The panel data type code.
    int getDataType() const { return m_dataType; }
    void setDataType(int type) { m_dataType = type; }
    // In 16-bit words; in bits for the boolean type.
    int getDataLength() const { return m_dataLength; }
    void setDataLength(int length) { m_dataLength = length; }

private:
    int m_id = 0;
    QString m_show;
    QString m_value;
    int m_dataType = 0;
    int m_dataLength = 0;
};
