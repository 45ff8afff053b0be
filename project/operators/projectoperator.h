#pragma once

#include "ostrel_project_export.h"

#include "project/operators/businessobject.h"

#include <QObject>

class ProjectVO;
class ViewObject;

// The settings step of a device-object build: the screen viewer with its
// first screen, the PLC screen and user-level wiring and the language.
// Installed by the screens layer.
class OSTREL_PROJECT_EXPORT ProjectSettingsStep
{
public:
    virtual ~ProjectSettingsStep();
    // False only when the user-level wiring finds no user manager.
    virtual bool updateProjectSettting(ProjectVO *proVo, int projectId) = 0;
};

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
    // Runs the installed settings step; false with a warning without one.
    bool updateProjectSettting(ProjectVO *proVo, int projectId);
    static void setSettingsStep(ProjectSettingsStep *step);

signals:
    void progress(qulonglong done, qulonglong total);
};
