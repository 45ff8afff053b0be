#pragma once

#include "apps/pelcast/backendpassthrough.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDialog;
class QTranslator;

namespace Pelcast {

namespace Ui {
class PLCDownloadAssistant;
}

// The backend's one window: the serial number, the connection kind and the
// PLC address; it makes one channel (capture, serial, or a mapping for the
// HMI tool, the VNC viewer or a PLC), switches the tunnel server and asks
// whether the panel is online.
class PLCDownloadAssistant : public QWidget
{
    Q_OBJECT
public:
    // The window's waits in milliseconds; tests shorten them.
    struct Waits
    {
        int tunnelIdle = 2000;     // a mapping while the tunnel client does not run
        int shortPause = 500;      // the China server's pauses, between the two sends
        int longPause = 2000;      // the Singapore server's pauses
        int queryPause = 1000;     // the query's pauses, the switch's reply pause
        int switchTimeout = 8000;
        int queryTimeout = 10000;
        int switchConnect = 5000;
        int queryConnect = 10000;
        int disconnectWait = 1000;
    };

    explicit PLCDownloadAssistant(QWidget *parent = nullptr);
    ~PLCDownloadAssistant() override;

    void setWaits(const Waits &waits) { w = waits; }
    // The waits the pass-through gets when it is made.
    void setChannelWaits(const PLCDownloadPassThrough::Waits &waits) { channelWaits = waits; }
    Waits waits() const { return w; }
    Ui::PLCDownloadAssistant *form() const { return ui; }
    PLCDownloadPassThrough *channel() const { return passThrough; }
    bool isChannelBusy() const { return channelBusy; }

    // Serial-number entry.
    void setSnList(const QStringList &list) { snList = list; }
    QStringList getSnList() const { return snList; }
    QString getSnText() const { return snText; }
    void initSnSelector();
    void setSnText(const QString &value);
    void saveCurrentSn(const QString &text);
    int syncSnFromFile();
    void changeLanguage(bool chinese);

    QString currentSn() const;
    QString plcIpText() const;
    QString plcPortText() const;
    bool checkCaptureDrivers();

    // Server choice and status.
    void switchServer(int type);
    void checkOnLineStatus();
    void saveServerType(int type);
    int loadServerType() const;
    void restoreServerSelection();
    // The two server hosts (settings "chinaServerHost", "singaporeServerHost").
    static QString serverHost(int type);
    // "VNCTunnel/demoTunnel.cfg" in the program folder when it exists, else "demoTunnel.cfg".
    static QString tunnelConfigPath();

    void showLoadingCard(const QString &title, const QString &message, const std::function<void()> &action);
    static void closeLoadingCard();
    static QDialog *loadingCard();
    void showWarnCard(const QString &title, const QString &message);

    static bool isDragArea(QWidget *widget);
    // The symbol font ("Symbola") the window's families fall back to for the
    // emoji on the form, ahead of the system's choice; once per process.
    static QString symbolFont();
    static void useSymbolFont();
    void installEventFilterRecursive(QObject *filter, QWidget *widget);
    void connectTitleButtons();

public slots:
    void on_pushButtonCreateChannel_clicked();
    void slotSetSnText(const QString &text);
    void slotSetSnText(int index);
    void onFuncChanged(int index);
    void onEditSnFinished();
    void on_btnChinaServer_clicked();
    void on_btnSingaporeServer_clicked();
    void on_btnQNSeries_clicked();
    void on_btnPXSeries_clicked();
    void on_btnQueryStatus_clicked();
    void onStateChanged(const Pelcast::PLCDownloadPassThrough::State &state);
    void on_pushButtonDisConnectChannel_clicked();
    void slot_DisConnectChannel();
    void setTipText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int mapPassThroughPort(bool queryForm);
    int mapping(const QString &panelAddress, const QString &localAddress);
    void onPanelAddresses(const QString &mac, const QString &ip);
    void serverButtonClicked(int type);

    QTranslator *translator = nullptr;
    Ui::PLCDownloadAssistant *ui = nullptr;
    PLCDownloadPassThrough *passThrough = nullptr;
    bool channelBusy = false;
    QString snText;
    QStringList snList;
    int plcPort = 0;
    bool firstShow = true;
    bool dragging = false;
    QPoint dragOffset;
    Waits w;
    PLCDownloadPassThrough::Waits channelWaits;
    // The running switch's or query's cancel; closing the window calls it.
    std::function<void()> stepCancel;
    bool stepClosed = false;
};

} // namespace Pelcast
