#pragma once

#include "ostrel_screen_export.h"

#include <QObject>
#include <QString>

#include <memory>

class AbstractItem;
class CloudConfigurationManagerPrivate;
class LayoutMainWindow;

// The one entry that opens a device's screens: its device object's viewer
// in the layout window, with the device's live values running.
class OSTREL_SCREEN_EXPORT CloudConfigurationManager : public QObject
{
    Q_OBJECT
public:
    static CloudConfigurationManager *instance();
    ~CloudConfigurationManager() override;

    // True when a view was put into the window. An empty path is the
    // device's "remote.dat".
    bool addDevice(const QString &deviceKey, const QString &path);
    void showLayoutWindow();
    // The window while it lives.
    LayoutMainWindow *layoutWindow() const;

signals:
    void itemPressed(AbstractItem *item);

private:
    CloudConfigurationManager();
    LayoutMainWindow *ensureWindow();

    std::unique_ptr<CloudConfigurationManagerPrivate> d;
};
