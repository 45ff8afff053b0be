#pragma once

#include "ostrel_cloud_export.h"

#include <QList>
#include <QObject>
#include <QPointer>

class BusinessOperator;

// Runs idle single-shot operators one after the other. Mode 0: the next one
// starts when the current one succeeds, a failure stops the queue; mode 1:
// the next one starts when the current one fails, a success stops the queue;
// mode 2: the next one starts when the current one has finished.
class OSTREL_CLOUD_EXPORT BusinessOperatorQueue : public QObject
{
    Q_OBJECT
public:
    enum Mode { NextOnSuccess = 0, NextOnFailure = 1, NextOnFinished = 2 };
    Q_ENUM(Mode)

    explicit BusinessOperatorQueue(int mode, QObject *parent = nullptr);
    ~BusinessOperatorQueue() override;

    int mode() const;
    bool addOperator(BusinessOperator *oper);
    bool start();

public slots:
    bool startNext();

signals:
    void allDone();
    void failed();
    void progress(double fraction);

private:
    int m_mode;
    QList<QPointer<BusinessOperator>> m_opers;
    QPointer<BusinessOperator> m_current;
};
