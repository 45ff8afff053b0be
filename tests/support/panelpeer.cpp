/*
 * Plays a panel that follows a script. onData cuts the incoming stream into command blocks and
 * download bodies, picks the answer by a command's first 32 bytes and sends it through reply(),
 * while feedUpload streams upload data as the socket drains. Parsing state is kept per connection
 * in Conn; the script and the records are shared by all connections. With keepFiles, a finished
 * download replaces the script's data, so a later upload hands it back.
 */
#include "panelpeer.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

#include <sqlite3.h>

// State of one connection, created on accept and deleted by its disconnected handler in listen().
struct PanelPeer::Conn
{
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    // Download heads seen on this connection; not reset once one is accepted.
    int headTries = 0;
    qint64 expectData = -1;   // download packet bytes still due (with its tail)
    // Size of the file alone, without the 128 bytes before it and any tail.
    qint64 dataSize = 0;
    bool firmware = false;
    // The download as it came: 128 bytes of lead, the file, then any tail.
    QByteArray data;
    QByteArray path;
    QByteArray upload;        // the data of the upload asked for
    qint64 uploadSent = -1;   // upload data handed to the socket so far
};

namespace {
// Upload data goes out as the socket drains, not copied whole into its buffer.
constexpr qint64 UploadWindow = 256 * 1024;
}

namespace {
// Little-endian: 10 27 00 00 gives 10000. Needs four bytes from at onwards. Unsigned bytes keep
// values from 0x80 up from being sign-extended.
qint32 le32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
}

// Zero-padded to 128 bytes; longer text is cut.
QByteArray block(const QByteArray &text)
{
    QByteArray b(128, '\0');
    memcpy(b.data(), text.constData(), size_t(qMin(128, text.size())));
    return b;
}

// The bytes of an SQLite file made by these statements.
QByteArray sqliteFile(const char *sql)
{
    // Builds the database in memory and serializes it, so no file touches the disk. Returns empty
    // bytes if a statement fails.
    sqlite3 *db = nullptr;
    QByteArray bytes;
    char *error = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        if (unsigned char *data = sqlite3_serialize(db, "main", &size, 0)) {
            bytes = QByteArray(reinterpret_cast<const char *>(data), int(size));
            // sqlite3_serialize returns memory that the caller has to free, hence the copy just
            // before.
            sqlite3_free(data);
        }
    } else {
        // The error text is set by sqlite3_exec only; a failed open is reported through the
        // handle.
        qWarning() << "panel peer: cannot make a database:" << (error ? error : sqlite3_errmsg(db));
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return bytes;
}
} // namespace

PanelPeer::PanelPeer(QObject *parent) : QObject(parent) {}

PanelPeer::~PanelPeer() = default;

bool PanelPeer::listen(const QHostAddress &address, quint16 port, Link link)
{
    m_link = link;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            ++m_connections;
            auto *c = new Conn;
            c->socket = s;
            connect(s, &QTcpSocket::readyRead, this, [this, c] { onData(c); });
            connect(s, &QTcpSocket::bytesWritten, this, [this, c] { feedUpload(c); });
            connect(s, &QTcpSocket::disconnected, this, [this, s, c] {
                // Unhooks readyRead and bytesWritten first, as their handlers hold the Conn
                // deleted below.
                QObject::disconnect(s, nullptr, this, nullptr);
                s->deleteLater();
                delete c;
            });
        }
    });
    return m_server->listen(address, port);
}

quint16 PanelPeer::port() const
{
    // 0 until listen() has been called.
    return m_server ? m_server->serverPort() : 0;
}

int PanelPeer::restarts() const
{
    // onData records this marker like any other but sends no answer to it.
    return int(m_markers.count("VELMORA_FILE_RESTART123456789abc"));
}

PanelPeer::Script PanelPeer::demoPanel(const QByteArray &uploadPassword, const QByteArray &project,
                                       const QByteArray &recipe)
{
    Script script;
    // The model reply of a current firmware: the model before the "p".
    script.model = "VL-070RTp";
    script.version = "VL-070RT-V2.1.0";
    script.systemInfo = "VL-070RT/S1/G1/B1";
    script.passwordArea = layoutA(uploadPassword, "");
    script.uploadData = project;
    script.recipeData = recipe;
    // Leaves the password area out of recipe uploads only.
    script.openRecipes = true;
    script.keepFiles = true;
    script.historyData = demoHistory();
    script.alarmData = demoAlarms();
    return script;
}

QByteArray PanelPeer::demoHistory()
{
    return sqliteFile("CREATE TABLE hisdata0 (logtime text, 温度 real, 压力 real);"
                      "INSERT INTO hisdata0 VALUES ('2024-06-01 08:00:00', 21.5, 0.42), ('2024-06-01 08:10:00', 22.1, 0.44),"
                      " ('2024-06-01 08:20:00', 23.4, 0.47), ('2024-06-01 08:30:00', 24.0, 0.45),"
                      " ('2024-06-01 08:40:00', 23.2, 0.43), ('2024-06-01 08:50:00', 22.8, 0.41);"
                      "CREATE TABLE hisdata1 (logtime text, 液位 integer);"
                      "INSERT INTO hisdata1 VALUES ('2024-06-01 08:00:00', 120), ('2024-06-01 08:20:00', 135),"
                      " ('2024-06-01 08:40:00', 128), ('2024-06-01 09:00:00', 141);");
}

QByteArray PanelPeer::demoAlarms()
{
    return sqliteFile("CREATE TABLE hisalarm (id integer PRIMARY KEY, kind text, logtime text, message text, value text);"
                      "INSERT INTO hisalarm VALUES (1, '2', '2024-06-01 08:30:00', '温度过高', '24.0'),"
                      " (2, '1', '2024-06-01 08:35:00', '一号泵故障', '1'),"
                      " (3, '3', '2024-06-01 08:50:00', '运行模式: 手动', '2');");
}

QByteArray PanelPeer::layoutA(const QByteArray &first, const QByteArray &second)
{
    // 92 bytes fill a 128-byte reply from byte 36 on. The first password takes bytes 0 to 15, a 1
    // at byte 16 tells that a second one follows at 17; without a second, byte 16 stays 0.
    QByteArray a(92, '\0');
    memcpy(a.data(), first.constData(), size_t(qMin(16, first.size())));
    if (!second.isEmpty()) {
        a[16] = 1;
        memcpy(a.data() + 17, second.constData(), size_t(qMin(16, second.size())));
    }
    return a;
}

QByteArray PanelPeer::layoutB(const QByteArray &first, const QByteArray &second)
{
    // The two passwords are split by the bytes 02 01 instead of sitting at fixed places: "abc" and
    // "de" take 7 bytes, then 85 zeros follow. Together they may have up to 90 bytes.
    QByteArray a = first + '\x02' + '\x01' + second;
    a.append(QByteArray(92 - a.size(), '\0'));
    return a;
}

void PanelPeer::reply(QTcpSocket *s, QByteArray b)
{
    if (m_script.silent)
        return;
    // Cut before splitting: a limit of 5 with splitReplies gives writes of 2 and 3 bytes.
    if (m_script.replyLimit >= 0)
        b.truncate(m_script.replyLimit);
    if (m_script.splitReplies && b.size() > 1) {
        s->write(b.left(b.size() / 2));
        // Pushes the first half out before the second is queued, so that the two are not joined in
        // the socket's buffer.
        s->flush();
        s->waitForBytesWritten(100);
        s->write(b.mid(b.size() / 2));
    } else {
        s->write(b);
    }
}

void PanelPeer::feedUpload(Conn *c)
{
    const QByteArray &data = c->upload;
    // bytesWritten also fires for plain replies; uploadSent is -1 until an upload starts, which
    // makes those calls do nothing.
    while (c->uploadSent >= 0 && c->uploadSent < data.size() && c->socket->bytesToWrite() < UploadWindow) {
        const qint64 n = qMin<qint64>(64 * 1024, data.size() - c->uploadSent);
        c->socket->write(data.constData() + c->uploadSent, n);
        c->uploadSent += n;
    }
}

void PanelPeer::onData(Conn *c)
{
    // Discarded data is counted straight off the socket, never copied.
    while (m_script.discardData && !c->firmware && c->expectData > 0 && c->buffer.isEmpty()) {
        char scratch[16 * 1024];
        const qint64 n = c->socket->read(scratch, qMin<qint64>(c->expectData, qint64(sizeof scratch)));
        // Nothing more to read for now; the next readyRead goes on from here.
        if (n <= 0)
            return;
        m_discarded += n;
        c->expectData -= n;
    }
    const QByteArray in = c->socket->readAll();
    // With discardData, bytes read while a download is due stay out of the record.
    if (!m_script.discardData || c->expectData < 0)
        m_received.append(in);
    c->buffer.append(in);
    for (;;) {
        // From 0 up, the connection is inside a download body; -1 means that a command comes next.
        if (c->expectData >= 0) {
            if (m_script.discardData && !c->firmware) {
                const qint64 take = qMin<qint64>(c->expectData, c->buffer.size());
                m_discarded += take;
                c->expectData -= take;
                c->buffer.remove(0, int(take));
            } else {
                // Takes no more than is due; what follows in the buffer belongs to the next
                // command.
                const qint64 take = qMin<qint64>(c->expectData, c->buffer.size());
                c->data.append(c->buffer.left(int(take)));
                c->expectData -= take;
                c->buffer.remove(0, int(take));
            }
            if (c->expectData > 0)
                return;
            // Back to commands. Left at 0, the next pass would finish the same download again.
            c->expectData = -1;
            m_files.append(c->firmware ? c->data.mid(128, int(c->dataSize)) : c->data.mid(128, int(c->dataSize)));
            m_paths.append(c->path);
            // Only a file that is reported as good is kept, sorted by the folder in its path.
            if (m_script.keepFiles && !c->firmware && !m_script.wrongVerify) {
                if (c->path.contains("/configuration/"))
                    m_script.uploadData = m_files.last();
                else if (c->path.contains("/recipe/"))
                    m_script.recipeData = m_files.last();
            }
            c->data.clear();
            reply(c->socket, block(c->firmware ? QByteArray("ok")
                                   : m_script.wrongVerify ? QByteArray("VELMORA_FILE_FAIL")
                                                          : QByteArray("VELMORA_FILE_SUCESS123456789abcd")));
            // The next command may already be in the buffer.
            continue;
        }
        // Over TCP, framing is recognised by the AA bytes. A prefix that is still incomplete
        // simply waits, as fewer than 128 bytes are there.
        const bool framed = m_link == Usb || c->buffer.startsWith("\xAA\xAA\xAA\xAA");
        // A frame is 4 AA bytes, 4 of length, the 128-byte payload and 2 of checksum.
        const int need = framed ? 138 : 128;
        if (c->buffer.size() < need)
            return;
        const QByteArray cmd = framed ? c->buffer.mid(8, 128) : c->buffer.left(128);
        c->buffer.remove(0, need);
        const QByteArray marker = cmd.left(32);
        // Recorded before it is matched, so unknown commands show up in markers() though they get
        // no answer.
        m_markers.append(marker);
        if (marker == "velmorav3.4filehead123456789abcd") {
            // Firmware is a framed head over TCP, or over USB one with a zero at byte 36 and an
            // empty path.
            c->firmware = framed && m_link == Tcp ? true : (m_link == Usb && le32(cmd, 36) == 0 && cmd.at(51) == 0);
            if (c->firmware) {
                c->dataSize = quint32(le32(cmd, 32));
                // A firmware of 1000 bytes makes 1132 due: 128 of lead, the file and 4 of tail.
                c->expectData = 128 + c->dataSize + 2 + 2;
                c->path = "firmware";
                reply(c->socket, block("ok"));
                continue;
            }
            ++c->headTries;
            c->dataSize = quint32(le32(cmd, 32));
            c->path = cmd.mid(51).left(cmd.mid(51).indexOf('\0'));
            // With headOkOnTry 3, the first two heads get no answer. expectData is left at -1 for
            // those, so a repeated head is still read as a command.
            if (m_script.headOkOnTry > 0 && c->headTries >= m_script.headOkOnTry) {
                // Only USB adds a 4-byte tail: 1000 bytes make 1132 there and 1128 over TCP.
                c->expectData = 128 + c->dataSize + (m_link == Usb ? 4 : 0);
                reply(c->socket, block("velmorav3.4headok123456789abcdef"));
            }
        } else if (marker == "velmorav6.0getmodel123456789abcd") {
            reply(c->socket, block(m_script.model));
        } else if (marker == "velmorav6.0getver123456789abcdef") {
            reply(c->socket, block(m_script.version));
        } else if (marker == "velmorav3.4systeminf123456789abc") {
            reply(c->socket, block(m_script.systemInfo));
        } else if (marker.startsWith("velmorav6.0historydata") || marker.startsWith("velmorav3.4fileup")
                   || marker.startsWith("velmorav6.0recipe") || marker.startsWith("velmorav3.4historyalarm")) {
            // All upload requests share this reply: the size at bytes 32 to 35, the password area
            // from 36. The data itself waits for the "prjok" command.
            QByteArray r(128, '\0');
            const bool recipe = marker.startsWith("velmorav6.0recipe");
            const QByteArray &own = recipe ? m_script.recipeData
                : marker.startsWith("velmorav6.0historydata") ? m_script.historyData
                : marker.startsWith("velmorav3.4historyalarm") ? m_script.alarmData
                                                                : m_script.uploadData;
            // Falls back to the project data when the kind asked for has none of its own.
            c->upload = own.isEmpty() ? m_script.uploadData : own;
            // sizeField changes only the size announced, not the data sent.
            const qint32 size = m_script.useSizeField ? m_script.sizeField : qint32(c->upload.size());
            // Low byte first: 1000 goes out as E8 03 00 00.
            for (int i = 0; i < 4; ++i)
                r[32 + i] = char((quint32(size) >> (8 * i)) & 0xFF);
            if (!m_script.passwordArea.isEmpty() && !(recipe && m_script.openRecipes))
                memcpy(r.data() + 36, m_script.passwordArea.constData(), size_t(qMin(92, m_script.passwordArea.size())));
            reply(c->socket, r);
        } else if (marker == "velmorav3.4prjok123456789abcdefg") {
            // This branch writes to the socket itself, so the check in reply() does not cover it.
            if (m_script.silent)
                continue;
            // No request before this one has set any data on the connection.
            if (c->upload.isNull())
                c->upload = m_script.uploadData;
            // A block of 128 zeros goes ahead of the data.
            c->socket->write(QByteArray(128, '\0'));
            if (m_script.dropAfter >= 0) {
                c->socket->write(c->upload.left(m_script.dropAfter));
                // disconnectFromHost still sends what is queued, so the client gets the zero block
                // and up to dropAfter bytes, then the close.
                c->socket->flush();
                c->socket->disconnectFromHost();
                return;
            }
            // Starts the upload, or starts it over if the command is repeated. The call below
            // fills the first window; bytesWritten brings the rest.
            c->uploadSent = 0;
            feedUpload(c);
        }
    }
}
