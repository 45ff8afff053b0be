#pragma once

#include "apps/updater/clientrequest.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QUrl>

class QTcpSocket;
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

    // Where the reply stands: its head, a body of a length or to the
    // connection's end, or the parts of a chunked body.
    enum Stage { Head, Body, ChunkLine, ChunkData, ChunkEnd, Trailer };

    // Takes the bytes of one read in order; false once the reply has ended.
    bool consume(const QByteArray &block);
    // One complete line of the head or a trailer, without its line end.
    bool headLine(const QByteArray &line);
    bool chunkLine(const QByteArray &line);
    // Counts and checks body bytes of the current read; writePending()
    // writes them (false once the reply has ended).
    bool body(const char *data, qint64 size);
    bool writePending();
    // The reply is complete: the outcome follows from its status.
    void complete();
    // The connection ended or failed while the reply still ran.
    void connectionEnded();
    void sendRequest();

    ClientRequest *q;
    QString path;
    bool keepAfterFinish = false;
    bool showErrorMessage = true;
    int errorType = 0;
    QString errorString;
    qint64 received = 0;
    qint64 maximumSize = 0;
    bool endMarkRequired = false;
    QByteArray prefix;
    QByteArray sendData;
    QPointer<QIODevice> device;
    QUrl url;
    QTcpSocket *socket = nullptr;
    bool running = false;
    bool posted = false;
    Stage stage = Head;
    QByteArray line;       // the line being read
    qint64 headBytes = 0;  // status lines and headers so far
    bool statusRead = false;
    int status = 0;
    int httpMinor = 1;     // of the status line: HTTP/1.0 or HTTP/1.1
    QByteArray reason;
    QByteArray location;   // of a redirect, for its error text
    qint64 length = -1;    // announced body length, -1 when none
    bool chunked = false;
    bool encoded = false;  // a Transfer-Encoding field came
    qint64 chunkLeft = 0;
    const char *sliceData = nullptr; // body bytes of the current read not yet written
    qint64 sliceSize = 0;
    QByteArray gathered;
    QTimer *timer = nullptr;
    QTimer *deadlineTimer = nullptr;
    int deadline = 0;
    bool timedOut = false;
    bool cancelled = false;
    bool failedEarly = false; // kind and text already set by fail()
    bool completed = false;   // the whole reply came
    bool pastMaximum = false; // failed for announcing or passing maximumSize
};

} // namespace Updater
