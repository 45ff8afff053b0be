/*
 * Holds the state of a BusinessOperator behind its d pointer; the protected constructor of that
 * class lets a subclass hand in an extended one.
 */
#pragma once

#include "apps/updater/businessoperator.h"

#include <QPointer>
#include <QString>

#include <atomic>

class ProgressDialog;
class QTimer;

namespace Updater {

class BusinessOperatorPrivate
{
public:
    explicit BusinessOperatorPrivate(BusinessOperator *owner) : owner(owner) {}
    // Virtual because the operator deletes a derived private object through a unique_ptr to this
    // base type.
    virtual ~BusinessOperatorPrivate() = default;

    BusinessOperator *owner;
    bool autoDelete = false;
    bool showErrorMessage = true;
    QTimer *repeatTimer = nullptr;
    bool repeat = false;
    int repeatInterval = 2000;
    // stop() may come from another thread while the work waits for an answer.
    std::atomic<int> state{BusinessOperator::Idle};
    QPointer<ProgressDialog> progressDialog;
    QString failedMessage;
    QString successMessage;
    int maxRetries = 0;
    int retryCount = 0;
    int retryInterval = 10;
    bool success = false;
    QTimer *retryTimer = nullptr;
};

} // namespace Updater
