#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QString>

// Request builders of the project endpoints.
class OSTREL_CLOUD_EXPORT ConfigurationAPI
{
public:
    ConfigurationAPI() = delete;

    // API mode 2 posts "sn" to "inter/configRequest", mode 3 sends a GET of
    // "stateless/devices/getxdata" with "device_sn"; null in any other mode.
    static ClientRequest *configRequest(const QString &sn, const FunSuccessAct &success,
                                        const FunFailedAct &failure);
    // timeout in ms; a negative value means none. Null when the file cannot be opened.
    static ClientRequest *configUpload(const QString &sn, const QString &filePath,
                                       const FunSuccessAct &success, const FunFailedAct &failure,
                                       int timeout);
};
