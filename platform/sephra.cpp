/*
 * Passes typed text straight through, with no state or failure case.
 */
#include "sephra.h"

namespace Sephra {

QString getData(const QString &typed)
{
    return typed;
}

} // namespace Sephra
