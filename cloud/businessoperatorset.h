#pragma once

#include "ostrel_cloud_export.h"

#include <QList>
#include <QObject>
#include <QPointer>

class BusinessOperator;

// The operators that run at the same time for one owner. A request operator
// is forgotten when it finishes; the set never deletes an operator.
class OSTREL_CLOUD_EXPORT BusinessOperatorSet : public QObject
{
    Q_OBJECT
public:
    explicit BusinessOperatorSet(QObject *parent = nullptr);
    ~BusinessOperatorSet() override;

    // Adds the operator and, when start is true, starts it.
    void addOper(BusinessOperator *oper, bool start);
    bool hasOper() const;

public slots:
    void stopAllOper();
    void removeOper();

signals:
    void allFinished();
    void started();

private:
    QList<QPointer<BusinessOperator>> m_opers;
};
