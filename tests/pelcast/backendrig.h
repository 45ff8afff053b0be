#pragma once

// What the backend's in-process tests share: a program folder with the
// tunnel kit's configuration naming the test panels, and the cards answered.

#include "apps/pelcast/backendpassthrough.h"
#include "apps/pelcast/backendwindow.h"
#include "platform/tunnelkit.h"
#include "tests/support/guitest.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace BackendRig {

constexpr const char *ChinaHost = "cn.tunnel.velmora.net";
constexpr const char *SingaporeHost = "sg.tunnel.velmora.net";

// "demoTunnel.cfg" in the program folder: the China server, these panels.
inline bool writeTunnelConfig(const QString &folder, const QByteArray &panels, const QByteArray &server = ChinaHost)
{
    QFile cfg(folder + QStringLiteral("/demoTunnel.cfg"));
    if (!cfg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    cfg.write("[client]\nserver=" + server + ":7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n" + panels);
    return true;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline Pelcast::PLCDownloadPassThrough::Waits shortChannelWaits()
{
    Pelcast::PLCDownloadPassThrough::Waits w;
    w.connect = 3000;
    w.tunnelStart = 100;
    w.serialOpen = 2000;
    w.reconnect = 300;
    return w;
}

inline Pelcast::PLCDownloadAssistant::Waits shortWindowWaits()
{
    Pelcast::PLCDownloadAssistant::Waits w;
    w.tunnelIdle = 100;
    w.shortPause = 50;
    w.longPause = 100;
    w.queryPause = 100;
    w.switchTimeout = 3000;
    w.queryTimeout = 1500;
    w.switchConnect = 2000;
    w.queryConnect = 2000;
    w.disconnectWait = 500;
    return w;
}

inline bool isWarnCard(QWidget *w)
{
    return w && w->objectName() == QLatin1String("warnDialog");
}

// The next n warning cards are dismissed; their texts go to texts.
inline void dismissCards(TestSupport::ModalAnswerer &answers, QStringList *texts, int n)
{
    for (int i = 0; i < n; ++i) {
        answers.expect(
            [texts](QWidget *w) {
                if (auto *label = w->findChild<QLabel *>(QStringLiteral("warnText")))
                    texts->append(label->text());
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->accept();
            },
            isWarnCard);
    }
}

// While it lives, every warning card is answered as soon as it is up and its
// text kept, in order, however many come: a card nobody expected never leaves
// a test waiting. With pressLoadingButton, the first loading card's button is
// pressed as well.
class CardCollector
{
public:
    explicit CardCollector(bool pressLoadingButton = false)
        : pressLoading(pressLoadingButton)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    QStringList texts;
    bool loadingPressed = false;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == last)
            return;
        if (isWarnCard(modal)) {
            last = modal;
            if (auto *label = modal->findChild<QLabel *>(QStringLiteral("warnText")))
                texts.append(label->text());
            static_cast<QDialog *>(modal)->accept();
        } else if (pressLoading && !loadingPressed && modal->objectName() == QLatin1String("loadingDialog")) {
            for (QPushButton *b : modal->findChildren<QPushButton *>()) {
                loadingPressed = true;
                last = modal;
                b->click();
                return;
            }
        }
    }
    bool pressLoading;
    QPointer<QWidget> last;
    QTimer timer;
};

} // namespace BackendRig
