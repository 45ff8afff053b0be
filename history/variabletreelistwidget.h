#pragma once

#include "ostrel_history_export.h"

#include <QList>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class BusinessOperator;
class MemoryBlockVariable;
class VariableTreeListWidgetPrivate;

// The checkable list of a panel's history variables: setSn() loads the
// panel's project, then lists its history variables by name, the first five
// checked.
class OSTREL_HISTORY_EXPORT VariableTreeListWidget : public QTreeWidget
{
    Q_OBJECT

public:
    // Makes the operator that downloads and loads a panel's project with the
    // update flags (1: variables and history items); parentless, started by
    // the list, it deletes itself when finished and reports success() once
    // the device object exists. The program installs it at start-up.
    using ProjectLoader = std::function<BusinessOperator *(const QString &sn, int updateFlags)>;
    static void setProjectLoader(const ProjectLoader &loader);

    explicit VariableTreeListWidget(QWidget *parent = nullptr);
    ~VariableTreeListWidget() override;

    QString sn() const;
    QList<QPointer<MemoryBlockVariable>> vars() const;
    void setSn(const QString &serialNumber);
    void updateVars(const QList<MemoryBlockVariable *> &vars);
    void setVars(const QList<QPointer<MemoryBlockVariable>> &vars);
    QList<QPointer<MemoryBlockVariable>> getCheckedVars() const;

signals:
    void varsSeted();

private:
    void onProjectLoaded(const QString &serialNumber);
    std::unique_ptr<VariableTreeListWidgetPrivate> d;
};
