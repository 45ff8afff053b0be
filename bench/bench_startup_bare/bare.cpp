// The yardstick of the start-up benchmark: a bare Qt program that shows one
// frameless dialog with the main program's style sheets.

#include <QApplication>
#include <QDialog>
#include <QFile>

namespace {

QString sheet(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Raster windows as in the main program: no GL driver is loaded.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    app.setStyleSheet(sheet(QStringLiteral(":/bare/appstyle.qss")) + QLatin1Char('\n')
                      + sheet(QStringLiteral(":/bare/widgetkit.qss")));
    QDialog dialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog);
    dialog.setWindowTitle(QStringLiteral("bare-dialog"));
    dialog.resize(445, 310);
    dialog.show();
    return app.exec();
}
