#pragma once

// The number entry steps the number input and the word button share.

#include <QString>

class MemoryBlockVariable;

namespace NumberEntry {

// Decimal digits a project may ask for at most.
constexpr int MaxDecimals = 15;

// The number divided (shift) or multiplied (unshift) by 10 once per decimal digit.
double shifted(double value, int decimals);
double unshifted(double value, int decimals);
// Whether the value is shifted for a variable of that data type.
bool shifts(int dataType, int decimals);
// The entry as the panel's raw text: fixed with decimals places for floats,
// else multiplied by ten per decimal and rounded.
QString rawText(int dataType, double entry, int decimals);

} // namespace NumberEntry
