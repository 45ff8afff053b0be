/*
 * Gives the plain table operators their bodies by expanding one macro over plainoperators.inc, the
 * list from which the header declares the classes.
 */
#include "project/operators/tableoperators.h"

// The header undefines its own macro of this name, which leaves it free for the bodies. An entry
// Variant gives VariantOperator with "Variant" as both table and view-object name.
#define OSTREL_PLAIN_OPERATOR(name)                                                                      \
    name##Operator::name##Operator()                                                                 \
        : BusinessObject(QStringLiteral(#name), QStringLiteral(#name))                               \
    {                                                                                                \
    }                                                                                                \
    name##Operator::~name##Operator() = default;                                                     \
    bool name##Operator::updateVo(QObject *vo, int poId)                                             \
    {                                                                                                \
        return BusinessObject::updateVo(vo, poId);                                                   \
    }

#include "project/operators/plainoperators.inc"
