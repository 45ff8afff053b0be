#pragma once

// Answers the modal windows the pages open: message boxes get the button
// that `choice` names (the first accept button when empty), other windows go
// to `other`. Texts of the boxes are kept in order.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "tests/support/panelpeer.h"

#include <functional>

class PageAnswerer : public QObject
{
public:
    explicit PageAnswerer(const QString &choice = QString()) : m_choice(choice)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }
    QStringList texts;
    QList<Qt::TextFormat> formats; // of the boxes' texts, in the same order
    // Returns true once the window was answered.
    std::function<bool(QWidget *)> other;

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == m_last)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            m_last = w;
            texts << box->text();
            formats << box->textFormat();
            QAbstractButton *pick = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                if (!m_choice.isEmpty() ? b->text() == m_choice : box->buttonRole(b) == QMessageBox::AcceptRole) {
                    pick = b;
                    break;
                }
            }
            if (!pick && !box->buttons().isEmpty())
                pick = box->buttons().first();
            if (pick)
                pick->click();
            else
                box->close();
            return;
        }
        if (other && other(w))
            m_last = w;
    }

    QString m_choice;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

// The panel peer on a thread of its own: the link settings probe the panel
// synchronously on the GUI thread, so the peer cannot share that thread.
// Set the script before listen().
class PeerThread
{
public:
    PeerThread()
    {
        m_peer = new PanelPeer;
        m_peer->moveToThread(&m_thread);
        m_thread.start();
    }
    ~PeerThread()
    {
        QMetaObject::invokeMethod(m_peer, [this] { delete m_peer; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    PanelPeer::Script &script() { return m_peer->script(); }
    bool listen(const QHostAddress &address, quint16 port = 12345, PanelPeer::Link link = PanelPeer::Tcp)
    {
        return call([&] { return m_peer->listen(address, port, link); });
    }
    quint16 port() { return call([this] { return m_peer->port(); }); }
    QList<QByteArray> files() { return call([this] { return m_peer->files(); }); }
    QList<QByteArray> markers() { return call([this] { return m_peer->markers(); }); }
    int restarts() { return call([this] { return m_peer->restarts(); }); }

    template<class F>
    auto call(F f) -> decltype(f())
    {
        decltype(f()) result{};
        QMetaObject::invokeMethod(m_peer, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }

private:
    QThread m_thread;
    PanelPeer *m_peer;
};
