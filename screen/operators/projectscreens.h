#pragma once

#include "ostrel_screen_export.h"

#include "project/operators/projectoperator.h"
#include "project/view/projectvo.h"

// The screens of a device object: pairs a viewer with its device object and
// runs the settings step of the device-object build (viewer, first screen,
// PLC wiring, language). The program installs one at start as both
// ProjectVO's view binder and ProjectOperator's settings step.
class OSTREL_SCREEN_EXPORT ProjectScreens : public ProjectViewBinder, public ProjectSettingsStep
{
public:
    ProjectScreens();
    ~ProjectScreens() override;

    QObject *bind(View *view, ProjectVO *device) override;
    bool updateProjectSettting(ProjectVO *proVo, int projectId) override;
};
