#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

namespace Updater {

class BusinessOperator;

// The operators that run at the same time for one owner. Each is forgotten
// when it finishes; started() comes with the first, allFinished() after the
// last. The set deletes none of them.
class BusinessOperatorSet : public QObject
{
    Q_OBJECT

public:
    explicit BusinessOperatorSet(QObject *parent = nullptr);
    // Stops the operators still held.
    ~BusinessOperatorSet() override;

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

} // namespace Updater
