/*
 * Joins a text field and a browse button into one path input. The setters store mode, filter, save
 * hint and providers, and the click reads them, so their order does not matter as long as they
 * come before it. The path itself lives in the line edit alone; a chosen path is written there and
 * is announced by the same signal as typed text.
 */
#include "widgets/kit/filebrowserwidget.h"

#include "widgets/kit/filedialogs.h"

#include "ui_filebrowserwidget.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

FileBrowserWidget::FileBrowserWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FileBrowserWidget)
{
    // Also connects on_pushButtonBrowse_clicked by its name, so renaming the slot or the button
    // cuts the connection.
    ui->setupUi(this);
    connect(ui->lineEditFileName, &QLineEdit::textChanged, this, &FileBrowserWidget::fileNameChanged);
}

FileBrowserWidget::~FileBrowserWidget()
{
    delete ui;
}

void FileBrowserWidget::setBrowseMode(int mode)
{
    // Not checked here: a value outside BrowseMode makes the browse button do nothing.
    m_mode = mode;
}

int FileBrowserWidget::browseMode() const
{
    return m_mode;
}

void FileBrowserWidget::setFilter(const QString &filter)
{
    m_filter = filter;
}

QString FileBrowserWidget::filter() const
{
    return m_filter;
}

void FileBrowserWidget::setSaveHint(const QString &serialNumber)
{
    m_serialNumber = serialNumber;
}

QString FileBrowserWidget::saveHint() const
{
    return m_serialNumber;
}

QString FileBrowserWidget::fileName() const
{
    return ui->lineEditFileName->text();
}

void FileBrowserWidget::setFileName(const QString &fileName)
{
    ui->lineEditFileName->setText(fileName);
}

void FileBrowserWidget::setEditFocus()
{
    ui->lineEditFileName->setFocus(Qt::OtherFocusReason);
}

void FileBrowserWidget::setOpenPathProvider(PathProvider provider)
{
    // An empty function brings the built-in dialog back.
    m_providers[OpenFile] = std::move(provider);
}

void FileBrowserWidget::setSavePathProvider(PathProvider provider)
{
    m_providers[SaveFile] = std::move(provider);
}

void FileBrowserWidget::setFolderPathProvider(PathProvider provider)
{
    m_providers[ChooseFolder] = std::move(provider);
}

QString FileBrowserWidget::saveFilter() const
{
    // An empty serial number counts as not QX. For a filter with "*.csv *.bin", a number starting
    // with "qx" gives the *.csv filter and any other the *.bin one.
    const bool qx = m_serialNumber.startsWith(QLatin1String("QX"), Qt::CaseInsensitive);
    if (m_filter.contains(QLatin1String("*.qxr")))
        return qx ? tr("HMI组态(*.qxr)") : tr("HMI组态(*.vlr)");
    // A VL panel's recipe is stored as the recipe file it sent.
    if (m_filter.contains(QLatin1String("*.csv *.bin")))
        return qx ? tr("配方(*.csv)") : tr("VL配方(*.bin)");
    if (m_filter.contains(QLatin1String("*.zip *.csv")))
        return qx ? tr("QX日志(*.zip)") : tr("VL日志(*.csv)");
    return m_filter;
}

void FileBrowserWidget::on_pushButtonBrowse_clicked()
{
    qDebug().noquote() << "FileBrowserWidget::on_pushButtonBrowse_clicked getSn() ==== " << m_serialNumber;
    const QString text = ui->lineEditFileName->text();
    auto startIn = [&text](QStandardPaths::StandardLocation location) {
        // A bare name is placed in the standard folder, while an absolute path is kept, so the
        // dialog starts at the present choice.
        return QDir(QStandardPaths::writableLocation(location)).absoluteFilePath(text);
    };
    QString chosen;
    switch (m_mode) {
    case OpenFile:
        if (m_providers[OpenFile])
            chosen = m_providers[OpenFile](this);
        else
            chosen = FileDialogs::openFileName(this, tr("选择文件"), startIn(QStandardPaths::DesktopLocation), m_filter);
        break;
    case SaveFile:
        if (m_providers[SaveFile])
            chosen = m_providers[SaveFile](this);
        else
            chosen = FileDialogs::saveFileName(this, tr("选择存储文件路径"), startIn(QStandardPaths::DownloadLocation),
                                               saveFilter());
        break;
    case ChooseFolder:
        if (m_providers[ChooseFolder])
            chosen = m_providers[ChooseFolder](this);
        else
            chosen = FileDialogs::existingDirectory(this, tr("选择文件路径"), startIn(QStandardPaths::DesktopLocation));
        break;
    default:
        break;
    }
    // An empty answer means cancelled, and the field keeps its text.
    if (!chosen.isEmpty())
        ui->lineEditFileName->setText(chosen);
}
