#pragma once

#include "ostrel_core_export.h"

#include <QString>
#include <QStringList>

// Order of names by their text, then by the value of their trailing number
// ("Line 2" before "Line 10"). A comparison gives 0 when a comes after b,
// 1 when both take the same place, 2 when a comes before b.

// The value of the trailing run of "0".."9" (0 when there is none or it does
// not fit in 32 bits); the text without that run goes to prefix when given.
OSTREL_CORE_EXPORT int splitTrailingNumber(const QString &text, QString *prefix = nullptr);

OSTREL_CORE_EXPORT int naturalCompare(const QString &a, const QString &b);
// Compares the first elements; an empty a gives 1, an empty b (a not empty) 2.
OSTREL_CORE_EXPORT int naturalCompareFirst(const QStringList &a, const QStringList &b);

OSTREL_CORE_EXPORT bool naturalLessThan(const QString &a, const QString &b);
OSTREL_CORE_EXPORT bool naturalLessThanFirst(const QStringList &a, const QStringList &b);
