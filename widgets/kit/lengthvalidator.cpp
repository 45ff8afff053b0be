#include "widgets/kit/lengthvalidator.h"

LengthValidator::LengthValidator(uint minimum, uint maximum, QObject *parent)
    : QValidator(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
}

QValidator::State LengthValidator::validate(QString &input, int &) const
{
    const uint n = uint(input.toLocal8Bit().size());
    if (n < m_minimum)
        return Intermediate;
    if (n > m_maximum)
        return Invalid;
    return Acceptable;
}
