/*
 * Builds the requests that fetch a device's configuration and upload a configuration file. The
 * fetch picks endpoint, HTTP method and parameter name from the API mode, while the upload uses
 * one endpoint in every mode.
 */
#include "cloud/configurationapi.h"

#include "core/ostrelconfiguremanager.h"

#include <QDebug>
#include <QMap>
#include <QPair>
#include <QVariant>

namespace {
constexpr int kTimeout = 30000;
}

ClientRequest *ConfigurationAPI::configRequest(const QString &sn, const FunSuccessAct &success,
                                               const FunFailedAct &failure)
{
    // The mode is read on each call, so a change applies from the next request on.
    const int mode = OstrelConfigureManager::instance()->apiMode();
    QMap<QString, QVariant> params;
    if (mode == 2) {
        params.insert(QStringLiteral("sn"), sn);
        return ClientRequest::post(QStringLiteral("inter/configRequest"), params, success, failure,
                                   true, kTimeout);
    }
    if (mode == 3) {
        params.insert(QStringLiteral("device_sn"), sn);
        return ClientRequest::get(QStringLiteral("stateless/devices/getxdata"), params, success,
                                  failure, true, kTimeout);
    }
    // No request exists in this case, so neither callback is passed on and the caller must handle
    // the null.
    qWarning() << "ConfigurationAPI::configRequest: Unsupported API mode" << mode;
    return nullptr;
}

ClientRequest *ConfigurationAPI::configUpload(const QString &sn, const QString &filePath,
                                              const FunSuccessAct &success,
                                              const FunFailedAct &failure, int timeout)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("sn"), sn);
    // The pair holds the part name "configFile" and the local path.
    const QList<QPair<QString, QString>> files{qMakePair(QStringLiteral("configFile"), filePath)};
    // The caller's timeout is used here, not kTimeout.
    return ClientRequest::start(QStringLiteral("inter/configUpload"), params, files, success, failure,
                                true, timeout);
}
