#include "tests/support/guitest.h"

#include "widgets/kit/messagebox.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace TestSupport {

IsolatedConfig::IsolatedConfig(bool testMode)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home()->path()));
    if (testMode)
        QStandardPaths::setTestModeEnabled(true);
}

QTemporaryDir *IsolatedConfig::home()
{
    static QTemporaryDir dir;
    return &dir;
}

void useTestSettings(const QTemporaryDir &config, const char *applicationName)
{
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication::setOrganizationName("OstrelTest");
    QCoreApplication::setApplicationName(applicationName);
}

namespace {
QtMessageHandler g_previous = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedLog().append(message);
    if (g_previous)
        g_previous(type, context, message);
}

void poll(const BoxPtr &box, int tries)
{
    QTimer::singleShot(10, [box, tries] {
        if (box->stop)
            return;
        auto *w = qobject_cast<MessageBox *>(QApplication::activeModalWidget());
        if (!w) {
            if (tries > 0)
                poll(box, tries - 1);
            return;
        }
        box->seen = true;
        box->text = w->text();
        box->title = w->windowTitle();
        w->accept();
    });
}
} // namespace

QStringList &capturedLog()
{
    static QStringList log;
    return log;
}

void installLogCapture()
{
    g_previous = qInstallMessageHandler(captureLog);
}

void removeLogCapture()
{
    qInstallMessageHandler(g_previous);
}

void whenModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

BoxPtr answerNextBox(int tries)
{
    BoxPtr box(new Box);
    poll(box, tries);
    return box;
}

} // namespace TestSupport
