#pragma once

#include "ostrel_project_export.h"

#include "project/operators/businessobject.h"

#include <QObject>

class ProjectVO;
class ViewObject;

// Operator of the table "Project" and builder of a device object: panel
// users, then variables, then settings and screens.
class OSTREL_PROJECT_EXPORT ProjectOperator : public QObject, public BusinessObject
{
    Q_OBJECT

public:
    ProjectOperator();
    ~ProjectOperator() override;

    // A ProjectVO with the row id and the current key as serial number; no
    // other column is copied.
    QObject *createVo(int poId) override;
    bool updateVo(QObject *vo, int poId) override;

    bool updateVariant(ProjectVO *proVo);
    bool updateAddress(ProjectVO *proVo);
    bool updateProjectSettting(ProjectVO *proVo, int projectId);

signals:
    void progress(qulonglong done, qulonglong total);
};
