/*
 * Sorts typed text into acceptable, unfinished or wrong by a chain of early returns: form first,
 * then decimals, then range.
 */
#include "widgets/kit/doublevalidator.h"

DoubleValidator::DoubleValidator(QObject *parent)
    : QDoubleValidator(parent)
{
}

DoubleValidator::DoubleValidator(double bottom, double top, int decimals, QObject *parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

QValidator::State DoubleValidator::validate(QString &input, int &) const
{
    const double b = bottom();
    const double t = top();
    const int d = decimals();
    if (input.isEmpty())
        return Intermediate;
    if (input.size() == 1) {
        if (input.at(0) == QLatin1Char('-') && b < 0)
            return Intermediate;
        if (input.at(0) == QLatin1Char('+') && t > 0)
            return Intermediate;
    }
    if (d == 0 && input.endsWith(QLatin1Char('.')))
        return Invalid;
    bool ok = false;
    const double value = input.toDouble(&ok);
    if (!ok)
        return Invalid;
    const int dot = input.indexOf(QLatin1Char('.'));
    // With d = 2, "1.234" has 5 - 1 - 1 = 3 digits after the dot and is refused.
    if (dot > 0 && input.size() - dot - 1 > d)
        return Invalid;
    if (b <= value && value <= t)
        return Acceptable;
    // More digits move a negative number down: -5 can still become -50 for a range of -100 to -10.
    if (value < 0 && value > t)
        return Intermediate;
    if (value > 0)
        return value < b ? Intermediate : Invalid;
    return Invalid;
}
