/*
 * Turns a chart into a picture file name, a printed page or a CSV file. For an export, table()
 * first merges the series into rows by x, and exportTable() then asks for a file and writes them.
 * Both file prompts start from a remembered place: pictures from a folder kept for the life of the
 * process, tables from a path kept in the settings.
 */
#include "history/chartoutput.h"

#include "core/csvcodec.h"
#include "core/ostrelconfiguremanager.h"
#include "widgets/kit/filedialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QStandardPaths>
#include <QTextStream>

#include <map>

namespace {

// The folder the last picture went to, shared by every chart of the process.
QString &lastPictureFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return folder;
}

QString trChart(const char *text)
{
    return QCoreApplication::translate("MultiLineChartView", text);
}

} // namespace

QString ChartOutput::pictureFile(QWidget *parent)
{
    // A reference, so the assignment below changes the folder for every chart.
    QString &folder = lastPictureFolder();
    const QString suggested =
        folder + QStringLiteral("/") + QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".png");
    const QString file = FileDialogs::saveFileName(parent, trChart("保存曲线图"), suggested,
                                                   QStringLiteral("Image(*.png *.jpg *.ico)"));
    // Cancelling keeps the old folder; "/a/b/c.png" sets it to "/a/b".
    if (!file.isEmpty())
        folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    return file;
}

void ChartOutput::paint(QPrinter *printer, const QPixmap &picture)
{
    if (!printer)
        return;
    QPainter painter(printer);
    const QRect viewport = painter.viewport();
    // An 800x600 picture on a 1000x1000 page scales to 1000x750 and is placed 125 down from the
    // top.
    const QSize size = picture.size().scaled(viewport.size(), Qt::KeepAspectRatio);
    painter.setViewport(viewport.x() + (viewport.width() - size.width()) / 2,
                        viewport.y() + (viewport.height() - size.height()) / 2, size.width(), size.height());
    // The window maps the picture's own pixels onto that viewport, so drawing at 0,0 unscaled
    // fills it.
    painter.setWindow(picture.rect());
    painter.drawPixmap(0, 0, picture);
}

QList<QStringList> ChartOutput::table(const QList<QPair<QString, QList<QPointF>>> &series, bool dateTime)
{
    QStringList header{dateTime ? QStringLiteral("时间") : QStringLiteral("序号")};
    // The ordered map merges equal x values and yields the rows in ascending order.
    std::map<double, QStringList> byX;
    int column = 0;
    for (const auto &one : series) {
        header << one.first;
        for (const QPointF &p : one.second) {
            QStringList &row = byX[p.x()];
            // Fills the columns of earlier series that have no point at this x: with A at x 1 and
            // B at x 2, row 2 gets an empty cell before B's value. A repeated x within one series
            // keeps the last y.
            while (row.size() <= column)
                row << QString();
            row[column] = QString::number(p.y(), 'g', 6);
        }
        ++column;
    }
    QList<QStringList> rows{header};
    for (const auto &entry : byX) {
        // Numbers keep six significant digits, so 1234567 reads "1.23457e+06"; times are
        // milliseconds since 1970, shown in local time.
        const QString x = dateTime ? QDateTime::fromMSecsSinceEpoch(qint64(entry.first)).toString(QStringLiteral("HH:mm:ss.zzz"))
                                   : QString::number(entry.first, 'g', 6);
        rows << (QStringList{x} + entry.second);
    }
    return rows;
}

void ChartOutput::exportTable(QWidget *parent, const QList<QStringList> &rows)
{
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    QString suggested = settings->getData(QStringLiteral("exportSeriesDataPath"), true, QString()).toString();
    if (suggested.isEmpty())
        suggested = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/seriesData.csv");
    const QString fileName = FileDialogs::saveFileName(parent, trChart("导出曲线数据"), suggested, QStringLiteral("*.csv"));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qWarning().noquote() << "MultiLineChartView::exportSeries: Failed open file " + fileName;
        return;
    }
    QTextStream stream(&file);
    CSVCodec codec;
    stream << codec.coding(rows);
    // The stream buffers its text, so it is flushed before the file closes.
    stream.flush();
    file.close();
    // Reached after the file was opened and written, so a cancelled prompt or a failed open keeps
    // the earlier path.
    settings->setData(QStringLiteral("exportSeriesDataPath"), fileName, true);
}
