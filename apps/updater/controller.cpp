/*
 * Runs the update process on a worker thread and ties it to the progress dialog through signals.
 * The start() signal is queued to the worker, whose messages and progress come back queued to the
 * dialog's thread. A request for an update becomes a question to the user: yes shows the dialog,
 * anything else stops the process. At the end the program starts, either at once or after the user
 * confirms, and finished() follows.
 */
#include "apps/updater/controller.h"

#include "apps/updater/updateprocess.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/progressdialog.h"

#include <QCoreApplication>
#include <QTimer>

namespace Updater {

namespace {
// Milliseconds. After a confirm the dialog closes at 150 and finished() comes at 1000, so the
// window is gone before the owner is told to end.
const int kQuitDelay = 1000;
const int kCloseDelay = 150;
} // namespace

Controller::Controller(QObject *parent)
    : QObject(parent)
{
    m_dialog = new ProgressDialog(QString(), 0, 100, nullptr);
    m_dialog->resize(363, 141);
    m_dialog->setCancelButtonVisible(false);
    m_dialog->setConfirmButtonVisible(true);
    m_dialog->setConfirmButtonDisabled(true);

    // Has no parent because moveToThread() refuses an object that has one.
    m_process = new UpdateProcess(nullptr);
    m_process->setAutoDelete(false);
    m_process->moveToThread(&m_thread);

    connect(this, &Controller::start, m_process, &UpdateProcess::start);
    // With automatic deletion off, this connection frees the process: the deferred delete is
    // carried out as the thread ends, before wait() returns.
    connect(&m_thread, &QThread::finished, m_process, &QObject::deleteLater);
    connect(m_process, &BusinessOperator::afterFinished, this, &Controller::onProcessFinished);
    connect(m_dialog, &ProgressDialog::confirmed, this, &Controller::onConfirmed);
    connect(m_process, &BusinessOperator::message, m_dialog, &ProgressDialog::setText);
    connect(m_process, &BusinessOperator::progress, m_dialog, QOverload<double>::of(&ProgressDialog::setValue));
    connect(m_process, &UpdateProcess::updateProcessRequest, this, &Controller::onUpdateRequest);

    m_thread.start(QThread::InheritPriority);
}

Controller::~Controller()
{
    m_thread.quit();
    // A QThread must not be destroyed while it runs, so the destructor blocks until the worker's
    // event loop has returned.
    m_thread.wait();
    m_dialog->deleteLater();
    QCoreApplication::processEvents();
}

UpdateProcess *Controller::process() const
{
    return m_process;
}

ProgressDialog *Controller::dialog() const
{
    return m_dialog;
}

void Controller::onUpdateRequest(const QString &text)
{
    const QString appName = m_process->config().appName();
    if (MessageBox::question(text, nullptr, appName + tr("<更新确认>")) == 1) {
        // A direct call, so it runs in the controller's thread and not in the worker's.
        m_process->requestUpdater();
        m_dialog->setWindowTitle(appName + tr("<更新>"));
        m_dialog->setText(tr("开始更新"));
        m_dialog->show(false, false, Widget::Plain);
    } else {
        m_process->stop();
    }
}

void Controller::onProcessFinished()
{
    // A visible dialog leaves the start to onConfirmed(), once the user presses the button enabled
    // here. A hidden one offers no button, so the program starts right away.
    if (m_dialog->isVisible()) {
        m_dialog->enableConfirmButton();
        return;
    }
    m_process->startApplication();
    finishLater();
}

void Controller::onConfirmed()
{
    m_process->startApplication();
    // Stops a second press from starting the program again during the delay before the dialog
    // closes.
    m_dialog->setConfirmButtonDisabled(true);
    QTimer::singleShot(kCloseDelay, m_dialog, &QWidget::close);
    finishLater();
}

void Controller::finishLater()
{
    QTimer::singleShot(kQuitDelay, this, &Controller::finished);
}

} // namespace Updater
