/*
 * Shows a modal loading dialog and decides when the device list has settled, using three timers
 * owned by the window. The refresh timer updates the count every 500 ms and arms the check timer;
 * listUpdated() and treeBusyChanged() arm it as well. check() compares the count and the clock
 * with the values stored at the last change and hides the dialog after a long enough quiet time.
 * The time-out timer hides it regardless. Once it is hidden, the next refresh stops its own timer.
 */
#include "mainwindow/loadingprogress.h"

#include <QDateTime>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

namespace {
// A function-local static is built on first use, so setClock() works however early it is called.
LoadingProgress::Clock &installedClock()
{
    static LoadingProgress::Clock c;
    return c;
}

const char *const kStyle =
    "QProgressDialog{background-color: rgba(255,255,255,245);border: 1px solid rgba(0,0,0,10%);border-radius: 10px;}"
    "QLabel{font-size: 12pt;color: rgba(0,0,0,80%);}"
    "QProgressBar{border: 1px solid rgba(0,0,0,10%);border-radius: 6px;height: 12px;background: rgba(0,0,0,6%);}"
    "QProgressBar::chunk{border-radius: 6px;background: qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 rgba(22,182,255,220),"
    "stop:1 rgba(176,35,255,220));}";
} // namespace

// Both callbacks are called without a test for emptiness, and an empty std::function throws when
// called, so pass real ones.
LoadingProgress::LoadingProgress(QWidget *window, Count deviceCount, Busy treeBusy)
    : QObject(window)
    , m_window(window)
    , m_deviceCount(std::move(deviceCount))
    , m_treeBusy(std::move(treeBusy))
{
}

LoadingProgress::~LoadingProgress() = default;

void LoadingProgress::setClock(Clock c)
{
    installedClock() = std::move(c);
}

qint64 LoadingProgress::now()
{
    return installedClock() ? installedClock()() : QDateTime::currentMSecsSinceEpoch();
}

void LoadingProgress::start()
{
    // A second start() with the dialog still existing only restarts the timers; m_started and the
    // stored count keep their values.
    if (!m_loadingDialog) {
        // A range of 0 to 0 makes Qt draw a busy bar, as the total is unknown.
        m_loadingDialog = new QProgressDialog(tr("设备列表加载中，请稍后...\n已加载：0"), QString(), 0, 0, m_window);
        m_loadingDialog->setWindowTitle(tr("加载中"));
        m_loadingDialog->setWindowModality(Qt::ApplicationModal);
        m_loadingDialog->setCancelButton(nullptr);
        m_loadingDialog->setMinimumDuration(0);
        m_loadingDialog->setAutoClose(false);
        m_loadingDialog->setAutoReset(false);
        m_loadingDialog->setMinimumSize(420, 160);
        m_loadingDialog->setStyleSheet(QString::fromLatin1(kStyle));
        m_loadingDialog->show();
        m_started = now();
        m_lastCountChange = m_started;
        m_lastDeviceCount = m_deviceCount();
        // Devices already present count as a report, so the quiet time can run from the start.
        if (m_lastDeviceCount > 0)
            m_listReported = true;
        // Runs from the event loop, after show(), because the frame size is not reliable before
        // the dialog is on screen.
        QTimer::singleShot(0, this, &LoadingProgress::centre);
        connect(m_window, &QWidget::windowTitleChanged, this, &LoadingProgress::centre);
    }
    if (!m_loadingTimeoutTimer) {
        m_loadingTimeoutTimer = new QTimer(m_window);
        m_loadingTimeoutTimer->setSingleShot(true);
        connect(m_loadingTimeoutTimer, &QTimer::timeout, this, &LoadingProgress::hideDialog);
    }
    m_loadingTimeoutTimer->start(TimeoutMs);
    if (!m_loadingCheckTimer) {
        m_loadingCheckTimer = new QTimer(m_window);
        m_loadingCheckTimer->setSingleShot(true);
        connect(m_loadingCheckTimer, &QTimer::timeout, this, &LoadingProgress::check);
    }
    if (!m_loadingRefreshTimer) {
        m_loadingRefreshTimer = new QTimer(m_window);
        m_loadingRefreshTimer->setInterval(500);
        connect(m_loadingRefreshTimer, &QTimer::timeout, this, &LoadingProgress::refresh);
    }
    m_loadingRefreshTimer->start();
}

void LoadingProgress::listUpdated()
{
    m_listReported = true;
    // Restarting a single-shot timer replaces the pending check, though the next refresh() can
    // bring it forward again.
    if (m_loadingCheckTimer)
        m_loadingCheckTimer->start(600);
}

void LoadingProgress::treeBusyChanged(bool busy)
{
    // The end of the busy phase shortens the required quiet time, so it is worth checking again
    // soon.
    if (!busy && m_loadingCheckTimer)
        m_loadingCheckTimer->start(200);
}

bool LoadingProgress::dialogShown() const
{
    return m_loadingDialog && m_loadingDialog->isVisible();
}

void LoadingProgress::hideDialog()
{
    if (m_loadingDialog)
        m_loadingDialog->hide();
}

void LoadingProgress::refresh()
{
    if (!dialogShown()) {
        if (m_loadingRefreshTimer)
            m_loadingRefreshTimer->stop();
        return;
    }
    const int count = m_deviceCount();
    m_loadingDialog->setLabelText(tr("设备列表加载中，请稍后...\n已加载：%1").arg(count));
    // Devices can show up before listUpdated() is called; that counts as the report, and the quiet
    // time begins now.
    if (!m_listReported && count > 0) {
        m_lastDeviceCount = count;
        m_listReported = true;
        m_lastCountChange = now();
    }
    if (m_loadingCheckTimer)
        m_loadingCheckTimer->start(0);
}

void LoadingProgress::check()
{
    if (!dialogShown())
        return;
    const qint64 t = now();
    // The time-out by the same clock, so a clock that jumps ahead ends it too.
    if (t - m_started >= TimeoutMs) {
        hideDialog();
        return;
    }
    const int count = m_deviceCount();
    // Any change, up or down, restarts the quiet time. If the count last changed at 1000, a check
    // at 3500 keeps the dialog (2500 ms) and one at 4000 hides it (3000 ms) when the tree is idle.
    if (count != m_lastDeviceCount) {
        m_lastDeviceCount = count;
        m_lastCountChange = t;
        return;
    }
    // Without a report a steady count proves nothing, so only the time-out can end the wait.
    if (!m_listReported)
        return;
    const qint64 elapsed = t - m_lastCountChange;
    const qint64 quiet = m_treeBusy() ? QuietBusyMs : QuietMs;
    if (elapsed >= quiet)
        hideDialog();
}

void LoadingProgress::centre()
{
    if (!dialogShown())
        return;
    const QRect w = m_window->frameGeometry();
    const QRect d = m_loadingDialog->frameGeometry();
    m_loadingDialog->move((w.left() + w.right()) / 2 - d.width() / 2, (w.top() + w.bottom()) / 2 - d.height() / 2);
}
