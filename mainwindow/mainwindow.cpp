#include "mainwindow/mainwindow.h"

#include "mainwindow/internetmainwindow.h"
#include "mainwindow/lanmainwindow.h"
#include "signin/usermanager.h"

#include <QCloseEvent>
#include <QDebug>

namespace {
const int mainWindowTypeId = qRegisterMetaType<MainWindow::Type>("MainWindow::Type");
}

MainWindow::MainWindow(QWidget *parent)
    : Widget(parent)
{
    resize(1024, 700);
}

MainWindow::~MainWindow() = default;

MainWindow *MainWindow::create(int type)
{
    switch (type) {
    case Internet:
        return new InternetMainWindow;
    case LAN:
        return new LANMainWindow;
    default:
        qWarning() << "MainWindow::create: Unknown main window type" << type;
        return nullptr;
    }
}

UserInfo MainWindow::userInfo() const
{
    return m_user;
}

void MainWindow::setUserInfo(const UserInfo &user)
{
    m_user = user;
    emit userInfoChanged(m_user);
}

void MainWindow::setExitOnClose(bool on)
{
    m_exitOnClose = on;
}

bool MainWindow::isExitOnClose() const
{
    return m_exitOnClose;
}

void MainWindow::logout()
{
    UserManager::instance()->logout(true);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    Widget::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (m_exitOnClose) {
        m_exitOnClose = false;
        exit();
    }
}
