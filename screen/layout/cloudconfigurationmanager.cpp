/*
 * Device screens are opened in one shared layout window. addDevice() first looks for a view
 * already open under the device key, then has the device object updated, places its view in the
 * window and starts monitoring. The window deletes itself when closed, so it is fetched through
 * ensureWindow(), which makes a new one when needed.
 */
#include "screen/layout/cloudconfigurationmanager.h"

#include "project/deviceobjectmanager.h"
#include "project/view/projectvo.h"
#include "screen/layout/layoutmainwindow.h"
#include "screen/layout/mdiarea.h"
#include "screen/view.h"

#include <QDebug>
#include <QMdiSubWindow>
#include <QPointer>

class CloudConfigurationManagerPrivate
{
public:
    // Becomes null by itself when the closed window is deleted, which is what ensureWindow()
    // tests.
    QPointer<LayoutMainWindow> window;
};

CloudConfigurationManager::CloudConfigurationManager() : QObject(nullptr), d(new CloudConfigurationManagerPrivate) {}

CloudConfigurationManager::~CloudConfigurationManager() = default;

CloudConfigurationManager *CloudConfigurationManager::instance()
{
    static CloudConfigurationManager *manager = new CloudConfigurationManager;
    return manager;
}

LayoutMainWindow *CloudConfigurationManager::layoutWindow() const
{
    return d->window.data();
}

LayoutMainWindow *CloudConfigurationManager::ensureWindow()
{
    if (!d->window) {
        d->window = new LayoutMainWindow(nullptr);
        d->window->setAttribute(Qt::WA_DeleteOnClose, true);
    }
    return d->window.data();
}

void CloudConfigurationManager::showLayoutWindow()
{
    LayoutMainWindow *window = ensureWindow();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

bool CloudConfigurationManager::addDevice(const QString &deviceKey, const QString &path)
{
    qDebug() << "CloudConfigurationManager::addDevice " << deviceKey << path;
    LayoutMainWindow *window = ensureWindow();
    DeviceObjectManager *devices = DeviceObjectManager::instance();
    int flags = DeviceObjectManager::UpdateAddress | DeviceObjectManager::UpdateProjectSetting;
    // Views are found by window title, which works because the title is set to the device key
    // below; changing one without the other would break the lookup.
    if (QWidget *shown = window->findWidget(deviceKey)) {
        // An unchanged device has its open view brought to the front, and false is returned
        // because no view was added.
        if (!devices->needUpdate(deviceKey, path, flags)) {
            qWarning() << "CloudConfigurationManager::addDevice: The device object is already exist and not change happen";
            showLayoutWindow();
            shown->show();
            QMdiSubWindow *sub = MdiArea::getParentSubWindow(shown->parentWidget());
            if (sub && window->mdiArea())
                window->mdiArea()->setActiveSubWindow(sub);
            shown->activateWindow();
            return false;
        }
    }
    QPointer<ProjectVO> device = devices->updateDevice(deviceKey, path, flags);
    if (!device) {
        qWarning() << "CloudConfigurationManager::addDevice: failed to get device device";
        return false;
    }
    QPointer<View> view = device->getView();
    if (!view) {
        qWarning() << "CloudConfigurationManager::addDevice: Failed to creat view";
        return false;
    }
    // The build may have run event passes: the window may have closed.
    window = ensureWindow();
    view->setWindowTitle(deviceKey);
    window->addView(view);
    view->activeView();
    // The unique connection keeps a second addDevice() call from doubling the link if the device
    // hands back the same view.
    connect(window, &LayoutMainWindow::subWindowActivated, view, &View::activeView, Qt::UniqueConnection);
    if (device->getDeviceSn() != deviceKey) {
        qWarning() << "CloudConfigurationManager::addDevice deviceObject->getDeviceSn() != deviceKey : "
                   << device->getDeviceSn() << deviceKey;
        device->setDeviceSn(deviceKey);
    }
    // Started after the serial number has been brought into line with the key. The connection
    // below stops monitoring once the view is destroyed.
    device->startMonitor();
    connect(view, &QObject::destroyed, device, &ProjectVO::stopMonitor, Qt::UniqueConnection);
    showLayoutWindow();
    return true;
}
