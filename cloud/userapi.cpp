/*
 * Turns account calls into POST requests. Each builder fills a parameter map and hands it, with
 * both callbacks, to postParams(), which adds the options they share. The registration and
 * password forms start from the same accountParams() map, while userLogin() chooses between two
 * sets of fields by API mode. The set for mode 3 also takes three client identifiers from the
 * settings at the time of the call.
 */
#include "cloud/userapi.h"

#include "core/hashing.h"
#include "core/ostrelconfiguremanager.h"

#include <QDebug>
#include <QMap>
#include <QVariant>

namespace {

// One timeout for all requests built here, so a change reaches sign-in, registration and code
// requests alike.
constexpr int kTimeout = 30000;

using Params = QMap<QString, QVariant>;

ClientRequest *postParams(const char *path, const Params &params, const FunSuccessAct &success,
                          const FunFailedAct &failure)
{
    // The false keeps the access token out, since these calls must work before anyone is signed
    // in.
    return ClientRequest::post(QString::fromLatin1(path), params, success, failure, false, kTimeout);
}

// Nothing is cached here; each call asks the configure manager again.
QString setting(const char *key, const char *defaultValue)
{
    return OstrelConfigureManager::instance()
        ->getData(QString::fromLatin1(key), false, QString::fromLatin1(defaultValue))
        .toString();
}

QString fromPc() { return QStringLiteral("pc"); }

// The fields of the registration and password forms.
Params accountParams(const QString &userName, const QString &password, const QString &code)
{
    Params params;
    params.insert(QStringLiteral("username"), userName);
    params.insert(QStringLiteral("password"), password);
    params.insert(QStringLiteral("code"), code);
    params.insert(QStringLiteral("from"), fromPc());
    return params;
}

} // namespace

QString UserAPI::clientId()
{
    return setting("cloud/client_id", "kq27mzd8rvx3bn0tfy5w");
}

QString UserAPI::projectCode()
{
    return setting("cloud/project_code", "p4082716350148kc2tua");
}

QString UserAPI::saasId()
{
    return setting("cloud/saas_id", "7302146095813276048");
}

ClientRequest *UserAPI::userRegist(const QString &userName, const QString &password,
                                   const QString &code, const QString &nickname,
                                   const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params = accountParams(userName, password, code);
    params.insert(QStringLiteral("nickname"), nickname);
    return postParams("inter/userRegist", params, success, failure);
}

// Leaves the "nickname" key out altogether instead of sending an empty one.
ClientRequest *UserAPI::userRegist(const QString &userName, const QString &password,
                                   const QString &code, const FunSuccessAct &success,
                                   const FunFailedAct &failure)
{
    return postParams("inter/userRegist", accountParams(userName, password, code), success, failure);
}

ClientRequest *UserAPI::userSetpwd(const QString &userName, const QString &password,
                                   const QString &code, const FunSuccessAct &success,
                                   const FunFailedAct &failure)
{
    return postParams("inter/userSetpwd", accountParams(userName, password, code), success, failure);
}

ClientRequest *UserAPI::userCode(const QString &userName, int kind, const FunSuccessAct &success,
                                 const FunFailedAct &failure)
{
    QString type;
    // A new CodeKind needs its own branch here, otherwise type stays a null string.
    if (kind == RegistCode)
        type = QStringLiteral("regist");
    else if (kind == SetPasswordCode)
        type = QStringLiteral("setpwd");
    Params params;
    params.insert(QStringLiteral("username"), userName);
    params.insert(QStringLiteral("type"), type);
    return postParams("inter/userCode", params, success, failure);
}

ClientRequest *UserAPI::userLogin(const QString &userName, const QString &password, int apiMode,
                                  const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    // Returns early, so the digest and the client identifiers below are used in mode 3 alone.
    if (apiMode != 3) {
        params.insert(QStringLiteral("username"), userName);
        params.insert(QStringLiteral("password"), password);
        params.insert(QStringLiteral("from"), fromPc());
        return postParams("inter/userLogin", params, success, failure);
    }
    params.insert(QStringLiteral("account"), userName);
    // From here on the map holds the digest, not the password text, and the name goes under
    // "account" instead of "username".
    params.insert(QStringLiteral("password"), sha256Hex(password));
    params.insert(QStringLiteral("client_id"), clientId());
    params.insert(QStringLiteral("project_code"), projectCode());
    params.insert(QStringLiteral("saas_id"), saasId());
    params.insert(QStringLiteral("type"), 4);
    // The parameters are not written out: they hold the password digest.
    qDebug() << " params params-> ";
    // Mode3Dialect::judge() looks for "login" in the path to reshape the reply into a sign-in
    // record, so this path must keep that word.
    return postParams("login", params, success, failure);
}
