#pragma once

#include "ostrel_plcchannel_export.h"
#include "plcchannel/plcdownloadpassthrough.h"
#include "widgets/kit/widget.h"

class QTimer;

namespace Ui {
class PLCDownloadAssistant;
}

// The main program's own dialog for the in-process PLC download channel:
// names the virtual port pair and the panel, chooses the lower port and the
// mode, creates and closes the channel, shows the panel's lower-port
// settings and runs the PLC communication test. The relay token is the
// keyring entry "plcRelayToken", else the setting of that name; there is no
// built-in value.
class OSTREL_PLCCHANNEL_EXPORT PLCDownloadAssistant : public Widget
{
    Q_OBJECT
public:
    explicit PLCDownloadAssistant(QWidget *parent = nullptr);
    ~PLCDownloadAssistant() override;

    QString serialNumber() const;
    void setSerialNumber(const QString &sn);
    QString token() const;
    void setToken(const QString &token);
    bool isSerialActive() const;
    PLCDownloadPassThrough *channel() const { return passThrough; }
    bool isTesmiraEdition() const { return tesmiraEdition; }

    // True only when the TAP interface and the capture library are there.
    bool checkCaptureDrivers();

public slots:
    void createChannel();
    bool disConnectChannel();
    void forceDisConnectChannel();
    void getPLCConneceInfo();
    void getVLLinkInfo();
    void setPLCTestButton(int result);
    void getDownLoadChecked(bool checked = true);
    void onStateChanged(PLCDownloadPassThrough::State state);
    void showError(const QString &text);
    void setComInfo(const QString &info);
    void handleTestTimeout();
    void on_pushButtonTZ_clicked();

private:
    void lowerPortChanged(int index);
    void onMacIp(const QString &mac, const QString &ip);
    void resetButtons();

    Ui::PLCDownloadAssistant *ui;
    PLCDownloadPassThrough *passThrough = nullptr;
    QTimer *testTimer = nullptr;
    bool tesmiraEdition = false;
    bool channelBusy = false;
    bool captureWired = false;
};
