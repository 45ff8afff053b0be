/*
 * Picks a project file and launches the external simulator on it, with the argument "1" for
 * offline or "2" plus a connection text for online. Both launches first go through
 * prepareSimulationFile, which may unpack a compiled package and redirect projectPath to the
 * result, so it has to run before the program starts. Unpacking reads one decompressed stream in a
 * fixed order: a name, the project bytes, a resource folder, a count, then pairs of entry name and
 * data. The simulator runs detached and is not tracked afterwards.
 */
#include "simulatedlg.h"

#include "kestrum.h"
#include "linkdlg.h"
#include "pagecommon.h"

#include "core/boundeduncompress.h"
#include "core/programfolder.h"
#include "widgets/kit/filedialogs.h"

#include "ui_simulatedlg.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>

namespace {

constexpr int MaxEntries = 5000;

// Compares whole path components once backslashes are slashes, so "a\..\b" is caught while a name
// such as "a..b" passes.
bool hasDotDot(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &part : p.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return true;
    }
    return false;
}

// QSaveFile collects the data in a temporary file, and commit puts it in place of the target only
// when the whole write succeeded. A failed write makes commit return false, so the result of write
// needs no check of its own.
bool writeWhole(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

} // namespace

SimulateDlg::SimulateDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SimulateDlg)
{
    ui->setupUi(this);
    ui->btnOnline->setEnabled(false);
    ui->btnOffline->setEnabled(false);
}

SimulateDlg::~SimulateDlg()
{
    delete ui;
}

void SimulateDlg::retranslate()
{
    const QString shown = ui->lineEdit->text();
    ui->retranslateUi(this);
    ui->lineEdit->setText(shown);
}

QString SimulateDlg::simulatorProgram()
{
    const QString configured = QSettings().value(QStringLiteral("simulatorProgram")).toString();
    if (configured.isEmpty())
        return ProgramFolder::filePath(QStringLiteral("Simulator.exe"));
    // An absolute setting comes back unchanged; a relative one is resolved against the program
    // folder, not the working directory.
    return QDir(ProgramFolder::path()).absoluteFilePath(configured);
}

void SimulateDlg::getComStr(const QString &text)
{
    connectionText = text;
}

void SimulateDlg::on_btnFind_clicked()
{
    projectPath = FileDialogs::openFileName(this, tr("打开"), QStringLiteral("/"),
                                            tr("组态编译文件 (*%1)").arg(QStringLiteral(".vlm")));
    // An empty path replaces the former choice as well: the field empties and both start buttons
    // are disabled.
    ui->lineEdit->setText(projectPath);
    ui->btnOnline->setEnabled(!projectPath.isEmpty());
    ui->btnOffline->setEnabled(!projectPath.isEmpty());
}

void SimulateDlg::warn(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, tr("警告"), text, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.addButton(tr("确定"), QMessageBox::AcceptRole);
    box.exec();
}

bool SimulateDlg::startSimulator(const QStringList &arguments)
{
    const QString program = simulatorProgram();
    if (!QFileInfo(program).isExecutable())
        return false;
    return QProcess::startDetached(program, arguments, QDir::currentPath());
}

void SimulateDlg::on_btnOffline_clicked()
{
    if (!prepareSimulationFile())
        return;
    // The path goes as it is: the arguments reach the program unquoted.
    if (!startSimulator({projectPath, QStringLiteral("1")}))
        warn(tr("载入离线模拟文件失败，请重新安装文件！"));
}

void SimulateDlg::on_btnOnline_clicked()
{
    auto *dialog = new ComDlg(this);
    connect(dialog, &ComDlg::sendComStr, this, &SimulateDlg::getComStr);
    const int answer = dialog->exec();
    // Deleted on the return to the event loop (scheduled only now, so that
    // the dialog's own loop never takes it).
    dialog->deleteLater();
    if (answer != QDialog::Accepted)
        return;
    if (connectionText.isEmpty()) {
        warn(tr("连接方式未选择"));
        return;
    }
    if (!prepareSimulationFile())
        return;
    if (!startSimulator({projectPath, QStringLiteral("2"), connectionText}))
        warn(tr("载入在线模拟文件失败，请重新安装文件！"));
}

void SimulateDlg::on_btnExit_clicked()
{
    PageCommon::leaveProgram(this);
}

bool SimulateDlg::prepareSimulationFile()
{
    if (projectPath.isEmpty())
        return true;
    const QFileInfo info(projectPath);
    if (!QStringLiteral(".vlr").contains(info.suffix()))
        return true;
    QString target = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".vlm");
    target.replace(QStringLiteral("//"), QStringLiteral("/"));
    // A ".vlm" left beside the package is not the package's: nothing starts
    // on it, and the package stays chosen.
    bool opened = true;
    if (!unpackCompiledProject(projectPath, target, &opened)) {
        // A package that did not open has already brought up a message in unpackCompiledProject;
        // only a refused one still needs a warning here.
        if (opened)
            warn(tr("组态编译文件已损坏或过大，无法解压，未启动模拟！"));
        return false;
    }
    // From now on the unpacked file is the chosen one, so the next start takes it directly instead
    // of unpacking again.
    projectPath = target;
    return true;
}

bool SimulateDlg::unpackCompiledProject(const QString &source, const QString &target, bool *opened)
{
    QFile file(source);
    if (opened)
        *opened = true;
    if (!file.open(QIODevice::ReadWrite)) {
        if (opened)
            *opened = false;
        QMessageBox::warning(Kestrum::instance(), tr("提示"), tr("解压缩文件失败!"));
        return false;
    }
    const QByteArray packed = file.readAll();
    file.close();
    QString why;
    const QByteArray data = boundedUncompress(packed, MaxPanelUnpackBytes, &why);
    if (data.isEmpty()) {
        qWarning() << "unpack: package refused:" << source << why;
        return false;
    }
    QDataStream in(data);
    // Fixes the encoding of the strings and byte arrays, which would otherwise follow the Qt
    // version of the build.
    in.setVersion(QDataStream::Qt_5_14);
    QString name;
    in >> name;
    if (in.status() != QDataStream::Ok)
        return false;
    // Project bytes follow only a non-empty name; reading them after an empty one would swallow
    // the resource folder. The name does not choose the output path, which is target.
    if (!name.isEmpty()) {
        QByteArray project;
        in >> project;
        if (in.status() != QDataStream::Ok)
            return false;
        if (!writeWhole(target, project))
            qWarning() << "unpack: cannot write" << target;
    }
    QString folder;
    qint32 count = 0;
    in >> folder >> count;
    // QDataStream keeps its first error, so one check covers both reads. A stream that ends here
    // simply brings no resources, and the result stays true.
    if (in.status() != QDataStream::Ok)
        return true;
    // Resources stay under the package's own folder.
    if (QDir::isAbsolutePath(folder) || folder.startsWith(QLatin1Char('\\'))
        || folder.contains(QLatin1Char(':')) || hasDotDot(folder)) {
        qWarning() << "unpack: resource folder refused:" << folder;
        return true;
    }
    const QString base = QFileInfo(source).absolutePath();
    // A package in "C:/p" with the folder "res\img" gives "C:/p/res/img"; an empty folder gives
    // "C:/p" itself.
    const QString resourceDir = QDir::cleanPath(base + QLatin1Char('/') + QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!QDir().mkpath(resourceDir))
        return true;
    // A count of 6000 is cut to 5000; a negative one passes through and the loop does not run.
    count = qMin(count, MaxEntries);
    for (int i = 0; i < count; ++i) {
        QString entry;
        in >> entry;
        if (in.status() != QDataStream::Ok)
            break;
        // No data follows an empty name, so nothing more is read for it, though it uses up one of
        // the count.
        if (entry.isEmpty())
            continue;
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Only the last component is kept, so entries land flat in resourceDir: "a/x.bmp" and
        // "b/x.bmp" both become "x.bmp", and the later one stays.
        const QString fileName = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
        QByteArray bytes;
        in >> bytes;
        if (in.status() != QDataStream::Ok)
            break;
        // Tested only after the bytes are read, because a skipped entry must still move the stream
        // past its data.
        if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
            qWarning() << "unpack: entry name refused:" << entry;
            continue;
        }
        if (!writeWhole(resourceDir + QLatin1Char('/') + fileName, bytes))
            qWarning() << "unpack: cannot write" << fileName;
    }
    return true;
}
