#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QString>

// Request builders of the account endpoints. None of them sends the access token.
class OSTREL_CLOUD_EXPORT UserAPI
{
public:
    UserAPI() = delete;

    // Verification-code kinds of userCode.
    enum CodeKind { RegistCode = 0, SetPasswordCode = 1 };

    static ClientRequest *userRegist(const QString &userName, const QString &password,
                                     const QString &code, const QString &nickname,
                                     const FunSuccessAct &success, const FunFailedAct &failure);
    static ClientRequest *userRegist(const QString &userName, const QString &password,
                                     const QString &code, const FunSuccessAct &success,
                                     const FunFailedAct &failure);
    static ClientRequest *userSetpwd(const QString &userName, const QString &password,
                                     const QString &code, const FunSuccessAct &success,
                                     const FunFailedAct &failure);
    static ClientRequest *userCode(const QString &userName, int kind, const FunSuccessAct &success,
                                   const FunFailedAct &failure);
    // API mode 3 signs in at "login" with the password's SHA-256 digest and the
    // client identifiers; every other mode posts to "inter/userLogin".
    static ClientRequest *userLogin(const QString &userName, const QString &password, int apiMode,
                                    const FunSuccessAct &success, const FunFailedAct &failure);

    // Client identifiers of the JSON API sign-in, read from the settings
    // ("cloud/client_id", "cloud/project_code", "cloud/saas_id").
    static QString clientId();
    static QString projectCode();
    static QString saasId();
};
