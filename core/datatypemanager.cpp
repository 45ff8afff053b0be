/*
 * Checks register values and builds input validators by type index. The static methods do the
 * work; the overloads taking a type name turn it into an index through m_typeIndexes, which the
 * constructor fills, and pass it on. A name not in the table becomes -1, which fails the value
 * check, yields a null validator and counts as unsigned.
 */
#include "core/datatypemanager.h"

#include <QDoubleValidator>
#include <QIntValidator>

namespace {

struct Range
{
    // Both limits are exact in a double, even 4294967295.
    double low;
    double high;
};

// Inclusive ranges by type index; index 6 (float) has no range.
const Range kRanges[8] = {
    {0.0, 65535.0},
    {0.0, 4294967295.0},
    {-32768.0, 32767.0},
    {-2147483648.0, 2147483647.0},
    {0.0, 9999.0},
    {0.0, 99999999.0},
    {0.0, 0.0},
    {0.0, 1.0},
};

// This index returns before kRanges is read, so its zero entry never rejects a float.
constexpr int kFloatIndex = 6;

} // namespace

DataTypeManager::DataTypeManager()
{
    m_typeIndexes.insert(tr("16位正整数"), 0);
    m_typeIndexes.insert(tr("32位正整数"), 1);
    m_typeIndexes.insert(tr("16位整数"), 2);
    m_typeIndexes.insert(tr("32位整数"), 3);
    m_typeIndexes.insert(tr("16位BCD正整数"), 4);
    m_typeIndexes.insert(tr("32位BCD正整数"), 5);
    m_typeIndexes.insert(tr("32位浮点数"), 6);
    m_typeIndexes.insert(tr("布尔值"), 7);
}

bool DataTypeManager::isValidValue(const QString &value, int typeIndex)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return false;
    if (typeIndex == kFloatIndex)
        return true;
    // Integer types also need plain decimal text: "1e3" parses as 1000 above but fails here, as
    // does "12.0".
    value.toLongLong(&ok, 10);
    // The index is checked before it reaches the eight-entry table.
    if (!ok || typeIndex < 0 || typeIndex > 7)
        return false;
    return number >= kRanges[typeIndex].low && number <= kRanges[typeIndex].high;
}

bool DataTypeManager::isValidValue(double value, int typeIndex)
{
    // For an integer type 1.00000000001 becomes "1" and can pass, while 1.5 stays "1.5" and fails.
    return isValidValue(QString::number(value, 'g', 10), typeIndex);
}

bool DataTypeManager::isUnsigned(int typeIndex)
{
    return typeIndex != 2 && typeIndex != 3 && typeIndex != 6;
}

QValidator *DataTypeManager::createValidator(int typeIndex, QObject *parent)
{
    switch (typeIndex) {
    case 0:
        return new QIntValidator(0, 65535, parent);
    case 1:
        // 4294967295 does not fit an int, so a double validator with no decimals serves here.
        return new QDoubleValidator(0, 4294967295.0, 0, parent);
    case 2:
        return new QIntValidator(-32768, 32767, parent);
    case 3:
        return new QIntValidator(parent);
    case 4:
        return new QIntValidator(0, 9999, parent);
    case 5:
        return new QIntValidator(0, 99999999, parent);
    case 6:
        return new QDoubleValidator(parent);
    case 7:
        return new QIntValidator(0, 1, parent);
    default:
        return nullptr;
    }
}

int DataTypeManager::typeIndex(const QString &typeName) const
{
    return m_typeIndexes.value(typeName, -1);
}

bool DataTypeManager::isValidValue(const QString &value, const QString &typeName) const
{
    return isValidValue(value, typeIndex(typeName));
}

bool DataTypeManager::isValidValue(double value, const QString &typeName) const
{
    return isValidValue(value, typeIndex(typeName));
}

bool DataTypeManager::isUnsigned(const QString &typeName) const
{
    return isUnsigned(typeIndex(typeName));
}

QValidator *DataTypeManager::createValidator(const QString &typeName, QObject *parent) const
{
    return createValidator(typeIndex(typeName), parent);
}
