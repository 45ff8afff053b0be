#pragma once

#include <QObject>
#include <QThread>

class ProgressDialog;

namespace Updater {

class UpdateProcess;

// Owns the worker thread that runs the update process and the progress
// dialog, asks the user, starts the chosen program and reports finished()
// one second later.
class Controller : public QObject
{
    Q_OBJECT

public:
    explicit Controller(QObject *parent = nullptr);
    ~Controller() override;

    UpdateProcess *process() const;
    ProgressDialog *dialog() const;

signals:
    void start();
    void finished();

private:
    void onUpdateRequest(const QString &text);
    void onProcessFinished();
    void onConfirmed();
    void finishLater();

    QThread m_thread;
    UpdateProcess *m_process = nullptr;
    ProgressDialog *m_dialog = nullptr;
};

} // namespace Updater
