#pragma once

// Private data of the operator family. Included by .cpp files only.

#include "cloud/businessoperator.h"

#include <QPointer>
#include <QString>

class QTimer;

// State of a BusinessOperator; subclasses derive their own private data from it.
class OSTREL_CLOUD_EXPORT BusinessOperatorPrivate
{
public:
    explicit BusinessOperatorPrivate(BusinessOperator *owner);
    virtual ~BusinessOperatorPrivate();

    BusinessOperator *owner;
    bool autoDelete = false;
    bool showErrorMessage = true;
    QTimer *repeatTimer = nullptr;
    bool repeat = false;
    int repeatInterval = 2000;
    int state = 0;
    QPointer<ProgressDialog> progressDialog;
    QString failedMessage;
    QString successMessage;
    int maxRetries = 0;
    int retryCount = 0;
    int retryInterval = 10;
    bool success = false;
    QTimer *retryTimer = nullptr;
};
