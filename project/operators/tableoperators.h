#pragma once

#include "ostrel_project_export.h"
#include "project/operators/businessobject.h"

// The plain table operators: the table name for both names and the base's
// copy of same-named properties as their whole update.
#define OSTREL_PLAIN_OPERATOR(name)                                                                  \
    class OSTREL_PROJECT_EXPORT name##Operator : public BusinessObject                               \
    {                                                                                                \
    public:                                                                                          \
        name##Operator();                                                                            \
        ~name##Operator() override;                                                                  \
        bool updateVo(QObject *vo, int poId) override;                                               \
    };

#include "project/operators/plainoperators.inc"

#undef OSTREL_PLAIN_OPERATOR
