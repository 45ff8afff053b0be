#pragma once

#include "ostrel_project_export.h"
#include "project/operators/businessobject.h"

// Show rows into ShowVO with their bit, word and user-level conditions.
class OSTREL_PROJECT_EXPORT ShowOperator : public BusinessObject
{
public:
    ShowOperator();
    ~ShowOperator() override;
    bool updateVo(QObject *vo, int poId) override;
};

// Advance rows into AdvanceVO with their bit and user-level conditions.
class OSTREL_PROJECT_EXPORT AdvanceOperator : public BusinessObject
{
public:
    AdvanceOperator();
    ~AdvanceOperator() override;
    bool updateVo(QObject *vo, int poId) override;
};

// ValidLevelCtrl rows, tied to the current device's panel users.
class OSTREL_PROJECT_EXPORT ValidLevelCtrlOperator : public BusinessObject
{
public:
    ValidLevelCtrlOperator();
    ~ValidLevelCtrlOperator() override;
    bool updateVo(QObject *vo, int poId) override;
};

// The HmiUserPassword row into the user manager with its users.
class OSTREL_PROJECT_EXPORT HmiUserPasswordOperator : public BusinessObject
{
public:
    HmiUserPasswordOperator();
    ~HmiUserPasswordOperator() override;
    bool updateVo(QObject *vo, int poId) override;
};
