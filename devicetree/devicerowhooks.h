#pragma once

#include "ostrel_devicetree_export.h"

#include <QString>
#include <QStringList>

#include <functional>

class BusinessOperator;
class QObject;
class QThread;
class QWidget;
class Widget;

// The device rows' ways into the layers that answer them (the switchboard,
// file transfer, historical data), installed at start-up by the program.
// Until one is installed its caller logs one warning and does nothing.
class OSTREL_DEVICETREE_EXPORT DeviceRowHooks
{
public:
    // UIManager::showCloudConfiguration.
    using CloudConfigurationOpener = std::function<void(const QStringList &keys)>;
    // A RequestConfigurationOper for the serial number and purpose code, not
    // started; the caller binds its progress dialog, starts it and lets it
    // go on finished().
    using ProjectCheckFactory = std::function<BusinessOperator *(const QString &sn, int purpose, QObject *parent)>;
    // An UpDownloadDialog for the serial number, not shown.
    using UpDownloadDialogFactory = std::function<Widget *(const QString &sn, QWidget *parent)>;
    // A NetUploadConfig thread, not started; it has the signals sendSuccess()
    // and sendFinish().
    using LanProjectFetchFactory =
        std::function<QThread *(const QString &address, const QString &port, const QString &folder, QObject *parent)>;
    // A HistoricalWidget already given the serial number (setSn), not shown.
    using HistoricalWidgetFactory = std::function<Widget *(const QString &sn, QWidget *parent)>;

    static void setCloudConfigurationOpener(const CloudConfigurationOpener &opener);
    static void setProjectCheckFactory(const ProjectCheckFactory &factory);
    static void setUpDownloadDialogFactory(const UpDownloadDialogFactory &factory);
    static void setLanProjectFetchFactory(const LanProjectFetchFactory &factory);
    static void setHistoricalWidgetFactory(const HistoricalWidgetFactory &factory);

    // The calls the rows make; false (one warning per hook) when nothing is installed.
    static bool openCloudConfiguration(const QStringList &keys);
    static BusinessOperator *createProjectCheck(const QString &sn, int purpose, QObject *parent);
    static Widget *createUpDownloadDialog(const QString &sn, QWidget *parent);
    static QThread *createLanProjectFetch(const QString &address, const QString &port, const QString &folder,
                                          QObject *parent);
    static Widget *createHistoricalWidget(const QString &sn, QWidget *parent);
};
