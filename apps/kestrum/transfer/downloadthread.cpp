/*
 * Sends the selected project, recipe and splash files to the panel, over the network or USB.
 * transfer walks m_items in index order; each step connects, announces the file with a head,
 * streams the data behind a marker and waits for the panel's verdict in awaitVerify. A result
 * other than 0 ends the run. m_restartAfter is set once no later file is selected and tells
 * awaitVerify to have the panel restarted. Before a recipe goes out, the panel's own recipe file
 * is fetched to learn the counts that the CSV conversion expects.
 */
#include "downloadthread.h"

#include "transferhooks.h"
#include "transferpages.h"
#include "uploadthread.h"

#include "platform/usblink.h"

#include <QDateTime>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

namespace {

// downloadFile also compares the path with these texts to choose the transfer marker; a path that
// is neither the recipe nor the splash one goes out under the general file marker.
const char ProjectPath[] = "/velmora/velhmi3.4/configuration/project.bin";
const char RecipePath[] = "/velmora/velhmi3.4/recipe/recipe.bin";
const char SplashPath[] = "/velmora/velhmi3.4/splash/splash.bin";

// Lets a zero-padded reply be compared whole with a text; without a zero byte all of it is kept.
QByteArray textToZero(const QByteArray &bytes)
{
    const int z = bytes.indexOf('\0');
    return z < 0 ? bytes : bytes.left(z);
}

} // namespace

DownloadThread::DownloadThread()
{
    QuillonUsb_init();
}

DownloadThread::~DownloadThread() = default;

void DownloadThread::transfer()
{
    emit enableOthers(1, false);
    emit resetTips();
    // Stays -1 when no item is selected, so an empty run does not report success.
    int result = -1;
    for (int i = 0; i < m_items.size() && i < 3; ++i) {
        if (stopRequested())
            break;
        const auto &item = m_items.at(i);
        // The position in the list fixes the kind of file: 0 project, 1 recipe, 2 splash. A
        // skipped entry leaves the result of the previous one standing.
        if (item.first == 0 || item.second.isEmpty())
            continue;
        if (i == 0) {
            emit sendProgressType(0);
            if (!m_recipeSelected && !m_splashSelected)
                m_restartAfter = true;
            qDebug() << "RROJECT:" << m_restartAfter;
            result = downloadProject();
            if (result == 0)
                m_hasRecipes = false;
        } else if (i == 1) {
            // Has to come before downloadRecipe, which hands the expected counts to the converter.
            // A failed fetch is only logged, and the counts held so far are used.
            fetchRecipeTemplate();
            emit sendProgressType(1);
            if (!m_splashSelected)
                m_restartAfter = true;
            qDebug() << "RECIPE:" << m_restartAfter;
            result = downloadRecipe();
        } else {
            emit sendProgressType(2);
            m_restartAfter = true;
            qDebug() << "SPLASH:" << "true";
            result = downloadSplash();
        }
        if (result != 0)
            break;
    }
    // The branches above only ever set this to true, so without the reset a later run would
    // restart the panel after its first file.
    m_restartAfter = false;
    QuillonUsb_disconnect();
    releaseSocket();
    emit sendError(stopRequested() ? StoppedResult : result);
    emit enableOthers(1, true);
}

void DownloadThread::fetchRecipeTemplate()
{
    // Used as a plain object: upload runs here, in the calling thread, and not in a thread of its
    // own. Sharing the stop lets a stop of this download end the fetch too.
    UploadThread up;
    up.shareStopWith(this);
    up.m_linkType = isNetwork() ? 1 : 0;
    if (isNetwork()) {
        up.m_ip = m_ip;
        up.m_port = m_port;
    }
    up.m_uploadType = 2;
    // Nobody answers prompts during this fetch: the flag makes a password-protected recipe fail at
    // once, and upload(false) leaves out the restart question.
    up.m_templateUpload = true;
    up.setFilePath(QDir::current().filePath(QStringLiteral("Kestrum_upLoadTmp.bin")));
    const int r = up.upload(false);
    if (r == 0)
        readRecipeTemplate(up.m_filePath);
    else
        qDebug() << "recipe template upload ended with" << r;
}

void DownloadThread::readRecipeTemplate(const QString &path)
{
    const auto &hook = transferHooks().readRecipeTemplate;
    if (!hook) {
        static bool warned = false;
        if (!warned)
            qWarning() << "download: no recipe template reader installed; the expected counts stay";
        warned = true;
        return;
    }
    // The hook works on copies, so one that fails halfway leaves the members as they were.
    int groups = m_expectedGroups;
    int discrete = m_expectedDiscrete;
    bool has = m_hasRecipes;
    if (hook(path, &groups, &discrete, &has)) {
        m_expectedGroups = groups;
        m_expectedDiscrete = discrete;
        m_hasRecipes = has;
    }
}

bool DownloadThread::connectAndReport()
{
    emit sendMessage(tr("正在连接HMI..."));
    if (!connectDevice())
        return false;
    emit sendMessage(tr("连接HMI......OK"));
    return true;
}

bool DownloadThread::openLocal(QFile *file)
{
    return file->open(QIODevice::ReadOnly) && file->size() > 0;
}

int DownloadThread::downloadProject()
{
    if (!connectAndReport())
        return -1;
    QFile file(m_items.at(0).second);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return 2;
    QString fileModel;
    // -1 means the panel gave no usable model, 0 that the file names another one, 1 that both
    // agree. A different model ends as result 1.
    const int check = checkModel(&fileModel, nullptr, &file);
    if (check == -1)
        return -1;
    if (check != 1 || fileModel.isEmpty())
        return 1;
    emit sendMessage(tr("检查型号版本......OK"));
    if (m_modelLine == 60)
        emit sendMessage(tr("检查固件版本为低版本，新功能将无效...."));
    // The project goes out from the file, never held whole.
    file.seek(0);
    return downloadFile(&file, file.size(), ProjectPath);
}

int DownloadThread::checkModel(QString *fileModel, QByteArray *data, QIODevice *file)
{
    QString model;
    int length = 0;
    if (queryModel(&model, &length) == -1)
        return -1;
    file->seek(0);
    // The project file begins with its model text. As many bytes are read as the panel's text is
    // long, and "-" becomes "+" on both sides, so "X-5" and "X+5" count as equal.
    QString text = QString::fromLatin1(textToZero(file->read(length)));
    text.replace(QLatin1Char('-'), QLatin1Char('+'));
    *fileModel = text;
    emit sendMessage(tr("正在检测型号版本是否一致..."));
    if (text != model)
        return 0;
    if (data) {
        file->seek(0);
        *data = file->readAll();
    }
    return 1;
}

int DownloadThread::queryModel(QString *model, int *length)
{
    QByteArray text;
    const char marker[] = "velmorav6.0getmodel123456789abcd";
    if (isNetwork()) {
        if (sendData(buildCommand(marker)) != 0)
            return -1;
        bool got = false;
        const QByteArray reply = readQueryReply(waits().queryMs, &got);
        text = textToZero(reply);
        if (got && text.isEmpty())
            return -1;
    } else {
        sendData(buildUsbCommand(marker));
        text = textToZero(receiveData(128));
        if (text.isEmpty())
            return -1;
    }
    if (stopRequested())
        return -1;
    if (!isModelText(text)) {
        qDebug() << "queryModel: the reply names no model:" << text.left(16).toHex(' ');
        return -1;
    }
    QString m = QString::fromLatin1(text);
    const int p = m.indexOf(QLatin1Char('p'));
    if (p >= 0) {
        m_modelLine = 61;
        m = m.left(p);
    } else {
        m_modelLine = 60;
        m = m.left(m.indexOf(QLatin1Char('v')));
    }
    m.replace(QLatin1Char('-'), QLatin1Char('+'));
    qDebug() << "Project Model:" << m;
    emit sendMessage(tr("该HMI型号为：") + m);
    *model = m;
    *length = m.length();
    return 1;
}

int DownloadThread::downloadRecipe()
{
    if (!connectAndReport())
        return -1;
    QString path = m_items.at(1).second;
    // Just files with "csv" in their suffix, in either case, are converted; others are sent as
    // they are.
    if (QFileInfo(path).suffix().contains(QLatin1String("csv"), Qt::CaseInsensitive)) {
        const auto &hook = transferHooks().convertRecipe;
        QString out;
        QString text;
        if (hook) {
            // A model line other than 60 asks for the discrete part, and so does the initial 0
            // when queryModel has not run.
            text = hook(m_expectedGroups, m_expectedDiscrete, m_modelLine != 60, path, &out);
        } else {
            qWarning() << "download: no recipe converter installed";
            text = tr("CSV File Error!");
        }
        qDebug() << "ConvertRecipeBinFromCSV return: " << out;
        if (out.isEmpty()) {
            emit sendMessage(text, false);
            return 100;
        }
        path = out;
    }
    QFile file(path);
    if (!openLocal(&file))
        return 2;
    emit sendMessage(tr("检查型号版本......OK"));
    return downloadFile(&file, file.size(), RecipePath);
}

int DownloadThread::downloadSplash()
{
    if (!connectAndReport())
        return -1;
    QFile file(m_items.at(2).second);
    if (!openLocal(&file))
        return 2;
    emit sendMessage(tr("检查型号版本......OK"));
    return downloadFile(&file, file.size(), SplashPath);
}

int DownloadThread::downloadFile(const QByteArray &data, int size, const char *panelPath)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Never announces more than the buffer holds: size 500 with 300 bytes of data sends 300.
    return downloadFile(&buffer, qMin<qint64>(size, data.size()), panelPath);
}

int DownloadThread::downloadFile(QIODevice *source, qint64 size, const char *panelPath)
{
    emit sendMessage(tr("开始下载文件...."));
    bool accepted = false;
    // Each try sends the head again, and a reply other than the exact text counts as a refusal.
    // Five refusals give 3, a stop gives -1.
    for (int attempt = 0; attempt < 5 && !accepted; ++attempt) {
        sendFileHead(size, panelPath);
        if (!pause(100))
            return -1;
        accepted = textToZero(receiveData(128)) == "velmorav3.4headok123456789abcdef";
        if (stopRequested())
            return -1;
    }
    if (!accepted)
        return 3;
    const char *marker = "velmorav3.4filetransfer123456789";
    if (qstrcmp(panelPath, RecipePath) == 0)
        marker = "velmorav3.4recipetransfer1234567";
    else if (qstrcmp(panelPath, SplashPath) == 0)
        marker = "velmorav3.4splashtransfer1234567";
    // The marker goes ahead of the file's bytes, so it must match the path already announced in
    // the head.
    if (sendInChunks(buildCommand(marker), source, size, !isNetwork(), true) != 0)
        return stopRequested() ? -1 : 4;
    return awaitVerify();
}

void DownloadThread::sendFileHead(int size, const char *panelPath)
{
    // Layout of the 128 bytes: marker at 0, size at 32 with the low byte first, time flag at 36,
    // time stamp at 37, path at 51. A size of 1000 is stored as E8 03 00 00. Unused bytes stay
    // zero.
    QByteArray head(128, '\0');
    memcpy(head.data(), "velmorav3.4filehead123456789abcd", 32);
    const quint32 n = quint32(size);
    head[32] = char(n & 0xFF);
    head[33] = char((n >> 8) & 0xFF);
    head[34] = char((n >> 16) & 0xFF);
    head[35] = char((n >> 24) & 0xFF);
    if (m_stampTime) {
        head[36] = 1;
        const QByteArray stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
        // The 14 digits fill bytes 37 to 50 and end right before the path.
        memcpy(head.data() + 37, stamp.constData(), size_t(qMin(14, stamp.size())));
    }
    // 51 + 77 = 128, so a longer path is cut at the end of the head.
    const int len = qMin(77, int(qstrlen(panelPath)));
    memcpy(head.data() + 51, panelPath, size_t(len));
    sendData(isNetwork() ? head : buildUsbFrame(head));
}

// The same ending as downloadFile, for a packet already held in memory.
int DownloadThread::sendAndVerify(const QByteArray &packet)
{
    if (sendInChunks(packet, true) != 0)
        return stopRequested() ? -1 : 4;
    return awaitVerify();
}

int DownloadThread::awaitVerify()
{
    if (!isNetwork())
        sendData(QByteArray(2, '\0'));
    emit sendMessage(tr("等待校验数据...."));
    QByteArray text;
    // The first text that is not empty decides. Each empty read is followed by a second's pause,
    // which a stop cuts short.
    for (int i = 0; i < 5 && text.isEmpty(); ++i) {
        text = textToZero(receiveData(128));
        if (stopRequested())
            return -1;
        if (text.isEmpty() && !pause(1000))
            return -1;
    }
    if (text != "VELMORA_FILE_SUCESS123456789abcd")
        return 4;
    qDebug() << "Down:" << m_restartAfter;
    if (m_restartAfter) {
        if (currentDownloadDlg) {
            // Cleared before the signal goes out; the other way round, a quick answer could be
            // erased and the poll would go on waiting.
            currentDownloadDlg->restartConfirmed = false;
            emit sendRestart();
            if (!pollUntil([] { return currentDownloadDlg->restartConfirmed.load(); }))
                return -1;
        } else {
            qWarning() << "download: no download page to confirm the restart";
        }
        // Also sent when there is no page to ask.
        sendRestartCommand();
        if (!pause(1000))
            return -1;
    }
    return 0;
}
