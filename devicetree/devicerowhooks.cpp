/*
 * Keeps five replaceable functions through which device rows reach windows, checks and transfers
 * made elsewhere. The setters store a function in one shared static structure, and the matching
 * call forwards its arguments to it and hands back the result. With nothing installed the call
 * warns once and returns false or null, so callers must test the result.
 */
#include "devicetree/devicerowhooks.h"

#include <QDebug>

namespace {
struct Hooks
{
    DeviceRowHooks::CloudConfigurationOpener opener;
    DeviceRowHooks::ProjectCheckFactory projectCheck;
    DeviceRowHooks::UpDownloadDialogFactory upDownload;
    DeviceRowHooks::LanProjectFetchFactory lanFetch;
    DeviceRowHooks::HistoricalWidgetFactory historical;
    // One flag per hook, indexed 0 to 4 by the numbers the calls below pass to warnOnce(). A
    // further hook needs a larger array and its own index.
    bool warned[5] = {false, false, false, false, false};
};

// The structure is created on first use, so setters may run before main() starts.
Hooks &hooks()
{
    static Hooks h;
    return h;
}

// The flag is never reset, so a hook that is installed and later emptied does not warn a second
// time.
void warnOnce(int index, const char *text)
{
    if (hooks().warned[index])
        return;
    hooks().warned[index] = true;
    qWarning() << text;
}
} // namespace

void DeviceRowHooks::setCloudConfigurationOpener(const CloudConfigurationOpener &opener)
{
    // Replaces the earlier function. Passing an empty one uninstalls the hook, because the call
    // tests for emptiness.
    hooks().opener = opener;
}

void DeviceRowHooks::setProjectCheckFactory(const ProjectCheckFactory &factory)
{
    hooks().projectCheck = factory;
}

void DeviceRowHooks::setUpDownloadDialogFactory(const UpDownloadDialogFactory &factory)
{
    hooks().upDownload = factory;
}

void DeviceRowHooks::setLanProjectFetchFactory(const LanProjectFetchFactory &factory)
{
    hooks().lanFetch = factory;
}

void DeviceRowHooks::setHistoricalWidgetFactory(const HistoricalWidgetFactory &factory)
{
    hooks().historical = factory;
}

bool DeviceRowHooks::openCloudConfiguration(const QStringList &keys)
{
    // Calling an empty std::function throws std::bad_function_call, hence the test before each
    // use.
    if (!hooks().opener) {
        warnOnce(0, "DeviceRowHooks: nothing opens the device screens; no cloud configuration opener is installed");
        return false;
    }
    hooks().opener(keys);
    // True means that the opener was called; it says nothing about what the opener achieved.
    return true;
}

BusinessOperator *DeviceRowHooks::createProjectCheck(const QString &sn, int purpose, QObject *parent)
{
    if (!hooks().projectCheck) {
        warnOnce(1, "DeviceRowHooks: nothing checks the device project; no project check factory is installed");
        return nullptr;
    }
    return hooks().projectCheck(sn, purpose, parent);
}

Widget *DeviceRowHooks::createUpDownloadDialog(const QString &sn, QWidget *parent)
{
    if (!hooks().upDownload) {
        warnOnce(2, "DeviceRowHooks: no up/download dialog factory is installed");
        return nullptr;
    }
    return hooks().upDownload(sn, parent);
}

QThread *DeviceRowHooks::createLanProjectFetch(const QString &address, const QString &port, const QString &folder,
                                               QObject *parent)
{
    if (!hooks().lanFetch) {
        warnOnce(3, "DeviceRowHooks: nothing fetches LAN projects; no LAN project fetch factory is installed");
        return nullptr;
    }
    return hooks().lanFetch(address, port, folder, parent);
}

Widget *DeviceRowHooks::createHistoricalWidget(const QString &sn, QWidget *parent)
{
    if (!hooks().historical) {
        warnOnce(4, "DeviceRowHooks: no historical data window factory is installed");
        return nullptr;
    }
    return hooks().historical(sn, parent);
}
