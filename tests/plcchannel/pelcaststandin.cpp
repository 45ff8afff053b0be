// Stand-in backend program: appends its arguments, one line per start, to
// "started.txt" in its working folder, then waits to be ended. It holds
// "instance.lock" there while it lives, as the real program holds its ports:
// started while an earlier one still holds it, it writes "[args] busy" and
// ends at once. STANDIN_ON_TERM="slow" lets it take a second to end after
// SIGTERM (then it writes "[args] ended"); "ignore" makes it ignore SIGTERM.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t asked = 0;

void onTerm(int)
{
    asked = 1;
}

void record(const QString &line)
{
    QFile file(QDir::current().filePath(QStringLiteral("started.txt")));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString args = QStringLiteral("[%1]").arg(app.arguments().mid(1).join(QLatin1Char(',')));
    const QByteArray lockPath = QFile::encodeName(QDir::current().filePath(QStringLiteral("instance.lock")));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        record(args + QStringLiteral(" busy"));
        return 1;
    }
    const QByteArray onTermMode = qgetenv("STANDIN_ON_TERM");
    if (onTermMode == "ignore")
        std::signal(SIGTERM, SIG_IGN);
    else if (onTermMode == "slow")
        std::signal(SIGTERM, onTerm);
    record(args);
    for (int i = 0; i < 600 && !asked; ++i)
        QThread::msleep(100);
    if (asked) {
        QThread::msleep(1000);
        record(args + QStringLiteral(" ended"));
    }
    return 0;
}
