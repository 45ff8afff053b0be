/*
 * Signs a user in to the cloud with one request and turns the reply into the program's signed-in
 * state. A reply that cannot be read as a user ends as a failure before any of that state is
 * changed.
 */
#include "signin/loginoper.h"

#include "cloud/clientrequest.h"
#include "cloud/userapi.h"
#include "core/jsonparser.h"
#include "core/ostrelconfiguremanager.h"
#include "tunnel/vnctunnelconnect.h"
#include "signin/signinwindows.h"
#include "signin/usermanager.h"

#include <QDebug>
#include <QPointer>

LoginOper::LoginOper(const QString &userName, const QString &password, QObject *parent)
    : ClientRequestOperator(parent)
    , m_userName(userName)
    , m_password(password)
{
}

LoginOper::~LoginOper() = default;

ClientRequest *LoginOper::createRequest()
{
    return UserAPI::userLogin(m_userName, m_password, OstrelConfigureManager::instance()->apiMode(),
                              FunSuccessAct(), FunFailedAct());
}

void LoginOper::successAct(const QJsonObject &data)
{
    UserInfo user;
    if (!JsonParser::toObject(data, &user)) {
        // A reply that does not describe a user ends the run as a failure, so
        // the sign-in dialog becomes usable again.
        qWarning() << "LoginOper::successAct: The reply does not describe a user";
        ClientRequestOperator::failedAct(QJsonObject());
        return;
    }
    qDebug().noquote() << "LoginOper::successAct: Signed in as" << user.account() << "id" << user.id();

    // Token, user name and current user are set before the window opens, so code started by the
    // window finds them in place.
    ClientRequest::setToken(user.token());
    OstrelConfigureManager *config = OstrelConfigureManager::instance();
    config->setUserName(user.account());
    config->viewMode = config->shownViewMode(1);
    UserManager::instance()->setCurrentUser(user);
    UserManager::instance()->windows()->showMainWindow(user, SignInWindows::InternetWindow);

    // A slot of success() may delete this object. The pointer then turns null, and the method
    // leaves without using a member.
    QPointer<LoginOper> self(this);
    emit success(user);
    if (!self)
        return;
    ClientRequestOperator::successAct(data);

    // Nothing of this object is used from here on, so a deletion during the base call does no
    // harm.
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    if (tunnel && tunnel->StatusGet() != 0)
        tunnel->StarTunnel();
}
