#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>

#include <functional>

class QProgressDialog;
class QTimer;
class QWidget;

// The progress dialog a cloud main window shows while the device list first
// arrives: the count of devices received so far, hidden once the count has
// stayed the same for 3000 ms after the list reported (10000 ms while the
// tree is busy), and 120000 ms after the start at the latest.
class LoadingProgress : public QObject
{
    Q_OBJECT

public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;
    using Count = std::function<int()>;
    using Busy = std::function<bool()>;

    // The dialog, timers and this object have the window as parent.
    LoadingProgress(QWidget *window, Count deviceCount, Busy treeBusy);
    ~LoadingProgress() override;

    // The clock of every loading progress; an empty clock is the system's.
    static void setClock(Clock clock);
    static qint64 now();

    // Shows the dialog and starts the timers.
    void start();

    QProgressDialog *loadingDialog() const { return m_loadingDialog; }
    QTimer *loadingTimeoutTimer() const { return m_loadingTimeoutTimer; }
    QTimer *loadingCheckTimer() const { return m_loadingCheckTimer; }
    QTimer *loadingRefreshTimer() const { return m_loadingRefreshTimer; }
    bool listReported() const { return m_listReported; }
    qint64 lastCountChange() const { return m_lastCountChange; }
    int lastDeviceCount() const { return m_lastDeviceCount; }

    static const int TimeoutMs = 120000;
    static const int QuietMs = 3000;
    static const int QuietBusyMs = 10000;

public slots:
    // A successful page of the device list.
    void listUpdated();
    // The tree's busy phase began or ended.
    void treeBusyChanged(bool busy);
    void refresh();
    void check();
    void centre();

private:
    bool dialogShown() const;
    void hideDialog();

    QWidget *m_window;
    Count m_deviceCount;
    Busy m_treeBusy;
    QPointer<QProgressDialog> m_loadingDialog;
    QTimer *m_loadingTimeoutTimer = nullptr;
    QTimer *m_loadingCheckTimer = nullptr;
    QTimer *m_loadingRefreshTimer = nullptr;
    bool m_listReported = false;
    qint64 m_lastCountChange = 0;
    int m_lastDeviceCount = -1;
    qint64 m_started = 0;
};
