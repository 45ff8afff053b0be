#pragma once

// A panel's transfer service on loopback, for tests and benchmarks.
//
//   PanelPeer panel;
//   panel.listen(QHostAddress("127.0.0.21"));          // TCP at port 12345
//   panel.listen(QHostAddress("127.0.0.21"), 0, PanelPeer::Usb);  // framed, behind the USB stand-in
//   panel.script().uploadData = "...";
//
// Commands are 128-byte blocks (framed as AA AA AA AA, length, payload,
// checksum16 over USB); replies are raw 128-byte blocks. Every received byte
// is recorded unless discardData is set (then download data is only counted).
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

class PanelPeer : public QObject
{
    Q_OBJECT
public:
    enum Link { Tcp, Usb };
    struct Script
    {
        QByteArray model = "ABpCD";
        QByteArray version = "ABC-V1.2.3";
        QByteArray systemInfo = "M/S/G/B/X";
        int headOkOnTry = 1;          // 0: never
        bool silent = false;          // answers nothing at all
        bool wrongVerify = false;
        QByteArray uploadData;        // what an upload hands back
        QByteArray recipeData;        // non-empty: what a recipe upload hands back instead
        QByteArray historyData;       // non-empty: what a history data upload hands back instead
        QByteArray alarmData;         // non-empty: what a history alarm upload hands back instead
        bool keepFiles = false;       // a downloaded project becomes uploadData, a recipe recipeData
        bool useSizeField = false;    // else the size of uploadData
        qint32 sizeField = 0;
        QByteArray passwordArea;      // bytes 36.. of the upload reply
        bool openRecipes = false;     // a recipe upload's reply carries no password
        int replyLimit = -1;          // cut replies to this many bytes
        bool splitReplies = false;    // each reply in two writes
        int dropAfter = -1;           // upload: close after this many data bytes
        bool discardData = false;
    };

    explicit PanelPeer(QObject *parent = nullptr);
    ~PanelPeer() override;

    bool listen(const QHostAddress &address, quint16 port = 12345, Link link = Tcp);
    quint16 port() const;
    Script &script() { return m_script; }

    QByteArray received() const { return m_received; }
    QList<QByteArray> markers() const { return m_markers; }
    QList<QByteArray> files() const { return m_files; }
    QList<QByteArray> filePaths() const { return m_paths; }
    int connections() const { return m_connections; }
    int restarts() const;
    qint64 discarded() const { return m_discarded; }

    // The HMI of the demo (scripts/demo.sh): a VL-070RT holding this project
    // and recipe file, with this upload password for all but recipes (the
    // template upload of a recipe download cannot answer a password); it
    // keeps the project and the recipe it is given and hands them back on
    // upload, and hands back its own history and alarm databases.
    static Script demoPanel(const QByteArray &uploadPassword, const QByteArray &project, const QByteArray &recipe);
    // The demo HMI's databases, as a panel stores them (SQLite files): the
    // history tables "hisdata0" (logtime, 温度, 压力; 6 rows from
    // "2024-06-01 08:00:00", ten minutes apart) and "hisdata1" (logtime, 液位;
    // 4 rows), and the alarms of "hisalarm" (id, kind "1" to "3", logtime,
    // message, value; 3 rows).
    static QByteArray demoHistory();
    static QByteArray demoAlarms();

    static QByteArray layoutA(const QByteArray &first, const QByteArray &second);
    static QByteArray layoutB(const QByteArray &first, const QByteArray &second);

private:
    struct Conn;
    void onData(Conn *c);
    void feedUpload(Conn *c);
    void reply(QTcpSocket *s, QByteArray block);

    QTcpServer *m_server = nullptr;
    Link m_link = Tcp;
    Script m_script;
    QByteArray m_received;
    QList<QByteArray> m_markers;
    QList<QByteArray> m_files;
    QList<QByteArray> m_paths;
    int m_connections = 0;
    qint64 m_discarded = 0;
};
