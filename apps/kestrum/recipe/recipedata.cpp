/*
 * Gives a recipe address its defaults, its copying and its stream layout.
 */
#include "recipedata.h"

RecipeAddress::RecipeAddress()
    : addressText(QLatin1String(""))
    , secondText(QLatin1String(""))
    , thirdText(QStringLiteral("LB"))
{
}

RecipeAddress &RecipeAddress::operator=(const RecipeAddress &other)
{
    byte0 = other.byte0;
    byte1 = other.byte1;
    byte2 = other.byte2;
    byte3 = other.byte3;
    addressText = other.addressText;
    secondText = other.secondText;
    thirdText = other.thirdText;
    number = other.number;
    return *this;
}

void RecipeAddress::reset(int keep)
{
    // Goes through the assignment above, so number returns to 0 as well.
    if (keep == 0)
        *this = RecipeAddress();
}

// byte3 goes last, after the texts. operator>> and Reader::address in recipefile.cpp must keep the
// same order, or the fields after the first difference are misread.
QDataStream &operator<<(QDataStream &out, const RecipeAddress &address)
{
    out << address.addressText << address.byte0 << address.byte1 << address.byte2
        << address.secondText << address.thirdText << address.byte3;
    return out;
}

QDataStream &operator>>(QDataStream &in, RecipeAddress &address)
{
    in >> address.addressText >> address.byte0 >> address.byte1 >> address.byte2
        >> address.secondText >> address.thirdText >> address.byte3;
    return in;
}
