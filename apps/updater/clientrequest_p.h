#pragma once

#include "apps/updater/clientrequest.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace Updater {

class ClientRequestPrivate
{
public:
    explicit ClientRequestPrivate(ClientRequest *q) : q(q) {}
    virtual ~ClientRequestPrivate() = default;

    // Device hooks: open before the first block, write a block, finish the
    // device after a complete reply (false: kind 6 with the device's error),
    // and drop what a failed reply left.
    virtual bool openDevice();
    virtual bool writeBlock(const QByteArray &block);
    virtual bool finishDevice();
    virtual void discardDevice() {}

    // Ends the reply now with this outcome.
    void fail(int kind, const QString &text);

    ClientRequest *q;
    QString path;
    bool keepAfterFinish = false;
    bool showErrorMessage = true;
    int errorType = 0;
    QString errorString;
    qint64 received = 0;
    qint64 maximumSize = 0;
    QByteArray prefix;
    QByteArray sendData;
    QPointer<QIODevice> device;
    QPointer<QNetworkReply> reply;
    QNetworkAccessManager *manager = nullptr;
    QTimer *timer = nullptr;
    QTimer *deadlineTimer = nullptr;
    int deadline = 0;
    bool timedOut = false;
    bool cancelled = false;
    bool failedEarly = false; // kind and text already set by fail()
};

} // namespace Updater
