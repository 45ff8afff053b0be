#pragma once

#include "ostrel_core_export.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

class QObject;
class QValidator;

// The numeric data types of a PLC register value: names, ranges and
// input validators. Type indexes:
//   0 UInt16, 1 UInt32, 2 Int16, 3 Int32, 4 BCD16, 5 BCD32, 6 Float32, 7 Bool
class OSTREL_CORE_EXPORT DataTypeManager
{
    Q_DECLARE_TR_FUNCTIONS(DataTypeManager)

public:
    // Fills the name table with the names translated into the language
    // active now.
    DataTypeManager();

    static bool isValidValue(const QString &value, int typeIndex);
    // The number is checked in its 10-digit general text form.
    static bool isValidValue(double value, int typeIndex);
    // False for the signed types 2, 3 and 6, true for every other index.
    static bool isUnsigned(int typeIndex);
    // A new validator owned by parent; null for an unknown index.
    static QValidator *createValidator(int typeIndex, QObject *parent);

    // -1 for a name that is not a type's display name.
    int typeIndex(const QString &typeName) const;
    bool isValidValue(const QString &value, const QString &typeName) const;
    bool isValidValue(double value, const QString &typeName) const;
    bool isUnsigned(const QString &typeName) const;
    QValidator *createValidator(const QString &typeName, QObject *parent) const;

private:
    QHash<QString, int> m_typeIndexes;
};
