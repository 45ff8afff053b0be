// Stand-in backend program: appends its arguments, one line per start, to
// "started.txt" in its working folder, then waits to be ended.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile record(QDir::current().filePath(QStringLiteral("started.txt")));
    if (record.open(QIODevice::Append)) {
        QStringList args = app.arguments().mid(1);
        record.write(QStringLiteral("[%1]\n").arg(args.join(QLatin1Char(','))).toUtf8());
        record.close();
    }
    for (int i = 0; i < 600; ++i)
        QThread::msleep(100);
    return 0;
}
