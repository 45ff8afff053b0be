#pragma once

#include "ostrel_core_export.h"

#include "core/applicationconfigmanager.h"

// The main program's settings manager: adds the cloud API mode, the device
// project folders and the device list's view mode.
class OSTREL_CORE_EXPORT OstrelConfigureManager : public ApplicationConfigManager
{
public:
    // The same object as ApplicationConfigManager::instance(), as the subclass.
    static OstrelConfigureManager *instance();

    int apiMode() const;
    void setApiMode(int mode);
    bool isApiMode2() const;

    // "<projectPath>/<user>/<serial number or address>"; both names are made
    // safe as single path components. The folder is not created.
    QString configurationProjectPath(const QString &sn);
    // The project folder followed by "/remote.dat".
    QString configurationDatabasePath(const QString &sn);

    int shownViewMode(int defaultMode);
    void setShownViewMode(int mode);

    // Device list row style: 1 full rows, 2 compact rows.
    int viewMode = 2;

protected:
    OstrelConfigureManager();

    int m_apiMode = 2;
};
