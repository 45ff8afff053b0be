#pragma once

// Private data of the request operators. Included by .cpp files only.

#include "cloud/businessoperator_p.h"
#include "cloud/clientrequestoperator.h"

#include <QPointer>

class OSTREL_CLOUD_EXPORT ClientRequestOperatorPrivate : public BusinessOperatorPrivate
{
public:
    explicit ClientRequestOperatorPrivate(ClientRequestOperator *owner);
    ~ClientRequestOperatorPrivate() override;

    // The request of the current run; it deletes itself when it has finished.
    QPointer<ClientRequest> request;
};
