/*
 * Starts the PLC download helper as a program of its own, replacing a copy that already runs. An
 * ini file in the program folder picks one of two executables, the user confirms before an old one
 * is ended, and the VNC tunnel is stopped just before the new one starts. Failures show a message
 * box and return false; a refusal by the user returns false without a further box.
 */
#include "plcchannel/plcassistantbackend.h"

#include "tunnel/vnctunnelconnect.h"
#include "platform/processes.h"
#include "platform/programinstances.h"
#include "widgets/kit/messagebox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

namespace {
QString &folderOverride()
{
    // Empty means no override, and the application's own folder is used.
    static QString folder;
    return folder;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("Ostrel", text);
}

// How long an old backend has to end when asked, and then when ended.
constexpr int EndGraceMs = 3000;
constexpr int KillWaitMs = 2000;
// Spent in full once the old program has been dealt with, before the final check.
constexpr int SettleMs = 400;

// Waits up to ms for the processes to end (the whole time with `full`),
// painting but taking no input meanwhile.
void waitEnded(ProgramInstances &processes, int ms, bool full = false)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (!full && processes.ended())
        return;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (elapsed.elapsed() >= ms || (!full && processes.ended()))
            loop.quit();
    });
    // With full a tick is due only at the end of the time; otherwise ended() is polled every 20
    // ms.
    tick.start(full ? ms : 20);
    // Clicks made meanwhile stay queued until the wait is over, so they cannot trigger a second
    // start from inside it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

#ifdef Q_OS_WIN
const char *const ProgramSuffix = ".exe";
#else
const char *const ProgramSuffix = "";
#endif
} // namespace

void setPlcAssistantProgramFolder(const QString &folder)
{
    folderOverride() = folder;
}

QString plcAssistantProgramFolder()
{
    return folderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride();
}

bool startPlcAssistantBackend(const QString &sn, QWidget *parent)
{
    const QString folder = plcAssistantProgramFolder();
    QSettings ini(folder + QStringLiteral("/Pelcast.ini"), QSettings::IniFormat);
    const QString value = ini.value(QStringLiteral("Pelcast/plcAssistantBackend"), QStringLiteral("zent")).toString();
    // Case does not matter: "ORBELNET" picks OrbelnetPLCTool, and any other value, even a misspelt
    // one, picks Pelcast.
    const bool orbelnet = value.compare(QLatin1String("orbelnet"), Qt::CaseInsensitive) == 0;
    const QString display = orbelnet ? QStringLiteral("OrbelnetPLCTool") : QStringLiteral("Pelcast");
    const QString file = display + QLatin1String(ProgramSuffix);
    const QString path = folder + QLatin1Char('/') + file;
    const QString title = tr("提示");

    if (!QFileInfo::exists(path)) {
        MessageBox::warning(tr("未找到 PLC 下载助手子程序：\r\n%1\r\n\r\n请先构建 OstrelSuite，并确认所选后端对应的可执行文件已生成到 bin 目录。")
                                .arg(path),
                            parent, title);
        return false;
    }
    ProgramInstances running(file);
    if (!running.isEmpty()) {
        const QString text = sn.isEmpty() ? tr("%1 已在运行。\r\n确认要强制关闭下载通道？").arg(display)
                                          : tr("%1正在使用下载通道，\r\n确认要强制关闭下载通道？").arg(sn);
        if (MessageBox::question(text, parent, title) != 1)
            return false;
        // Asked first, so it can take down its ports and mappings; the new
        // one starts only once the old one has exited as a whole.
        running.terminate();
        waitEnded(running, EndGraceMs);
        if (!running.ended()) {
            running.kill();
            waitEnded(running, KillWaitMs);
        }
        waitEnded(running, SettleMs, true);
        // The processes are also looked up afresh by file name, and the start goes ahead only if
        // both checks find none.
        if (!running.ended() || !Processes::find(file).isEmpty()) {
            MessageBox::warning(tr("无法结束已运行的子程序，请手动关闭后再试。"), parent, title);
            return false;
        }
    }
    // Left until here so that a refusal, or an old program that will not end, leaves the tunnel
    // alone.
    VNCTunnelConnect::getInstance()->StopTunnel();
    // An empty sn becomes no argument at all, not an empty one.
    const QStringList arguments = sn.isEmpty() ? QStringList() : QStringList { sn };
    if (!Processes::startDetached(path, arguments, folder)) {
        MessageBox::error(tr("启动 PLC 下载助手子程序失败：\r\n%1").arg(path), parent, title);
        return false;
    }
    return true;
}
