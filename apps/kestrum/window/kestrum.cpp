/*
 * Main window of the transfer program: a column of buttons, each of which shows one page at the
 * same spot. The download page is built at once, the others at the first click, and from then on
 * they are only hidden and shown, so their contents and running threads survive a change of page.
 * Pages with transfers signal back here to lock the other buttons. The window also holds the link
 * text given at program start, and offers helpers for model names and address files.
 */
#include "kestrum.h"

#include "downloaddlg.h"
#include "firmaredlg.h"
#include "kestrumglobals.h"
#include "servicelist.h"
#include "simulatedlg.h"
#include "uploaddlg.h"
#include "versiondlg.h"

#include "ui_kestrum.h"

#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

const char PlainStyle[] = "QPushButton {text-align:left;font-size:16px;}";
const char HighlightStyle[] =
    "QPushButton {text-align:left;font-size:16px;font-style:italic;font-weight:bold;"
    "border-width: 1px;border-style: solid;border-color: green;}";

} // namespace

QString Kestrum::s_addressConfigFile = QStringLiteral("address.cfg");

Kestrum::Kestrum(QWidget *parent, const QString &linkText)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , ui(new Ui::Kestrum)
{
    initKestrumResources();
    ui->setupUi(this);
    highlight(ui->btnDownload);
    startLinkText = linkText;
    firmwareNumber = 0;
    // This and startLinkText must be set before the download page is created: its constructor
    // calls instance() and reads the text to decide whether to load the stored link.
    currentKestrum = this;

    downloadDlg = new DownloadDlg(this);
    connect(downloadDlg, &DownloadDlg::enableOthers, this, &Kestrum::enabledOthers);
    placePage(downloadDlg);
    currentModel.clear();
}

Kestrum::~Kestrum()
{
    // Pages that were not opened are null, which delete accepts. The pages go before the form and
    // while currentKestrum is still set.
    delete downloadDlg;
    delete uploadDlg;
    delete simulateDlg;
    delete versionDlg;
    delete serviceList;
    delete firmareDlg;
    delete ui;
    if (currentKestrum == this)
        currentKestrum = nullptr;
}

Kestrum *Kestrum::instance()
{
    // Null if no window is registered or if the registered object is of another class, so callers
    // have to check.
    return dynamic_cast<Kestrum *>(currentKestrum);
}

void Kestrum::highlight(QPushButton *pressed)
{
    for (QPushButton *b : {ui->btnDownload, ui->btnUpload, ui->btnVersion, ui->btnFirmware,
                           ui->btnSimulate, ui->btnAddress})
        b->setStyleSheet(QLatin1String(PlainStyle));
    pressed->setStyleSheet(QLatin1String(HighlightStyle));
}

void Kestrum::placePage(QDialog *page)
{
    // Changing the window flags hides a widget, so show() has to come last. The plain flag embeds
    // the dialog in this window.
    page->setWindowFlags(Qt::Widget);
    page->move(189, 9);
    page->show();
}

void Kestrum::showOnly(QDialog *page)
{
    for (QDialog *p : std::initializer_list<QDialog *>{downloadDlg, uploadDlg, simulateDlg, versionDlg,
                                                       serviceList, firmareDlg}) {
        // Null entries are pages not opened so far.
        if (p && p != page)
            p->hide();
    }
    page->show();
}

void Kestrum::on_btnDownload_clicked()
{
    highlight(ui->btnDownload);
    showOnly(downloadDlg);
}

void Kestrum::on_btnUpload_clicked()
{
    highlight(ui->btnUpload);
    // Built once and then reused; the lock signal is connected only here, so it cannot be
    // connected twice.
    if (!uploadDlg) {
        uploadDlg = new UploadDlg(this);
        connect(uploadDlg, &UploadDlg::enableOthers, this, &Kestrum::enabledOthers);
        placePage(uploadDlg);
    }
    showOnly(uploadDlg);
}

void Kestrum::on_btnSimulate_clicked()
{
    highlight(ui->btnSimulate);
    if (!simulateDlg) {
        simulateDlg = new SimulateDlg(this);
        placePage(simulateDlg);
    }
    showOnly(simulateDlg);
}

void Kestrum::on_btnVersion_clicked()
{
    highlight(ui->btnVersion);
    if (!versionDlg) {
        versionDlg = new VersionDlg(this);
        connect(versionDlg, &VersionDlg::enableOthers, this, &Kestrum::enabledOthers);
        placePage(versionDlg);
    }
    showOnly(versionDlg);
}

void Kestrum::on_btnAddress_clicked()
{
    highlight(ui->btnAddress);
    if (!serviceList) {
        serviceList = new ServiceList(this);
        placePage(serviceList);
    }
    showOnly(serviceList);
}

void Kestrum::on_btnFirmware_clicked()
{
    highlight(ui->btnFirmware);
    if (!firmareDlg) {
        firmareDlg = new FirmareDlg(this);
        connect(firmareDlg, &FirmareDlg::enableOthers, this, &Kestrum::enabledOthers);
        placePage(firmareDlg);
    }
    showOnly(firmareDlg);
}

// Locks or frees the buttons of the other transfer pages. The kind names the page at work: 1
// download, 2 upload, 4 version, 5 firmware. That page's own button, the simulation and the
// address list stay untouched, and other kinds are ignored.
void Kestrum::enabledOthers(int kind, bool enable)
{
    QList<QPushButton *> buttons;
    switch (kind) {
    case 1: buttons = {ui->btnFirmware, ui->btnUpload, ui->btnVersion}; break;
    case 2: buttons = {ui->btnDownload, ui->btnVersion, ui->btnFirmware}; break;
    case 4: buttons = {ui->btnDownload, ui->btnUpload, ui->btnFirmware}; break;
    case 5: buttons = {ui->btnDownload, ui->btnUpload, ui->btnVersion}; break;
    default: return;
    }
    for (QPushButton *b : buttons)
        b->setEnabled(enable);
}

void Kestrum::showCurrentModel(const QString &model)
{
    emit updateCurHMIModelStat(tr("当前触摸屏型号：%1").arg(model));
}

// Returns one trimmed field of the start link text, split at '#': in "1#panel#8000" field 0 is the
// type, 1 the address and 2 the port. A missing field gives an empty string. count, if given, is
// set even when the index is out of range.
QString Kestrum::startLinkField(int index, int *count) const
{
    // Handled apart because splitting an empty text would give one empty part and so a count of 1.
    if (startLinkText.isEmpty()) {
        if (count)
            *count = 0;
        return QString();
    }
    const QStringList parts = startLinkText.split(QLatin1Char('#'));
    if (count)
        *count = parts.size();
    if (index < 0 || index >= parts.size())
        return QString();
    return parts.at(index).trimmed();
}

QString Kestrum::startLinkType() const
{
    const QString type = startLinkField(0, nullptr);
    return type.isEmpty() ? QStringLiteral("0") : type;
}

QString Kestrum::startLinkAddress() const
{
    return startLinkField(1, nullptr);
}

QString Kestrum::startLinkPort() const
{
    return startLinkField(2, nullptr);
}

// Replaces a version prefix in front of the model name by a suffix, changing the text in place.
// "20@VL-070RZ" has the prefix "20@", so code 20, and becomes "VL-070RZV2". Without a prefix, or
// with one that is not a number, the code stays 10 and the suffix is V1. Names that do not match
// pass unchanged; a code other than 10 or 20 returns false and leaves the name as it was.
bool Kestrum::checkModelVariant(QString &model)
{
    static const QRegularExpression pattern(QStringLiteral("VL.*RZ"));
    const QRegularExpressionMatch match = pattern.match(model);
    if (!match.hasMatch())
        return true;
    const QString prefix = model.left(match.capturedStart());
    int code = 10;
    const QStringList pieces = prefix.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        bool ok = false;
        const int n = pieces.first().toInt(&ok, 10);
        if (ok)
            code = n;
    }
    if (code != 10 && code != 20)
        return false;
    if (!prefix.isEmpty())
        model.remove(prefix);
    model.append(code == 10 ? QStringLiteral("V1") : QStringLiteral("V2"));
    return true;
}

QStringList Kestrum::addressHeaderLabels() const
{
    return {tr("名称"), tr("类型"), tr("格式"), tr("输入范围"), tr("描述")};
}

// Replaces the list only after the file was opened; an empty name or a failed open leaves the
// caller's list as it was.
void Kestrum::loadAddressConfig(const QString &fileName, QList<ServiceRecord> &services)
{
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::information(this, tr("错误"), tr("%1文件丢失,请重新安装软件!").arg(addressConfigFile()));
        return;
    }
    services = parseAddressConfig(file.readAll());
}

void Kestrum::setAddressConfigFile(const QString &name)
{
    s_addressConfigFile = name;
}

QString Kestrum::addressConfigFile()
{
    return s_addressConfigFile;
}

void Kestrum::retranslate()
{
    ui->retranslateUi(this);
}
