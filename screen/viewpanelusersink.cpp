/*
 * Carries panel-user answers through the inner sink to the view of the device with the given
 * serial number. Passwords must pass the view's request check first; a status goes to the inner
 * sink first and then to the view whatever the outcome.
 */
#include "screen/viewpanelusersink.h"

#include "project/deviceobjectmanager.h"
#include "project/view/projectvo.h"
#include "screen/view.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

ViewPanelUserSink::ViewPanelUserSink(PanelUserSink *inner) : m_inner(inner) {}

ViewPanelUserSink::~ViewPanelUserSink() = default;

PanelUserSink::Outcome ViewPanelUserSink::passwordsReceived(const QString &sn, const QStringList &passwords)
{
    ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(sn);
    if (!device)
        return NoDevice;
    QPointer<View> view = device->getView();
    if (!view || !view->takePasswordRequest()) {
        qWarning() << "ViewPanelUserSink::passwordsReceived: No password request is outstanding; the answer is dropped"
                   << sn;
        return NoDevice;
    }
    // The request is already used up here, so if the inner sink doesn't apply the passwords,
    // another "getupwd" must precede the next answer.
    const Outcome outcome = m_inner ? m_inner->passwordsReceived(sn, passwords) : NoUserManager;
    if (outcome != Applied)
        return outcome;
    // The call below passes true for bnewpwd, so this status doesn't make it send a further
    // request.
    view->setUserPwdStatus(QStringLiteral("2"));
    // The dialog runs its own event loop: not inside the socket's read.
    QTimer::singleShot(0, view, [view]() {
        if (view)
            view->showChangedUserDialog(QString(), true);
    });
    return Applied;
}

PanelUserSink::Outcome ViewPanelUserSink::statusReceived(const QString &sn, const QString &status)
{
    const Outcome outcome = m_inner ? m_inner->statusReceived(sn, status) : NoDevice;
    ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(sn);
    if (View *view = device ? device->getView() : nullptr)
        view->setUserPwdStatus(status);
    return outcome;
}
