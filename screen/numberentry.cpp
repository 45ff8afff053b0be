/*
 * Converts entries between their displayed and raw scales and formats them as text, leaving data
 * type 6 unscaled.
 */
#include "screen/numberentry.h"

#include <cmath>

namespace NumberEntry {

double shifted(double value, int decimals)
{
    for (int i = 0; i < decimals; ++i)
        value /= 10;
    return value;
}

double unshifted(double value, int decimals)
{
    for (int i = 0; i < decimals; ++i)
        value *= 10;
    return value;
}

bool shifts(int dataType, int decimals) { return dataType != 6 && decimals > 0; }

QString rawText(int dataType, double entry, int decimals)
{
    if (dataType == 6)
        return QString::number(entry, 'f', decimals);
    // An entry of 12.34 with 2 decimals gives "1234"; rounding removes binary fraction residue.
    return QString::number(std::round(unshifted(entry, decimals)), 'f', 0);
}

} // namespace NumberEntry
